#pragma once

#include "module/module.h"

namespace quorvi::methods::bar {

// Closed orders written as sale headers and sale items.
void register_order_sales(module::Module& m);

}  // namespace quorvi::methods::bar
