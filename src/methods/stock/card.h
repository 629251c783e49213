#pragma once

#include "module/module.h"

namespace quorvi::methods::stock {

// The stock card of a product and the documents that are about to move its stock.
void register_card(module::Module& m);

}  // namespace quorvi::methods::stock
