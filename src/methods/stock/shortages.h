#pragma once

#include "module/module.h"

namespace quorvi::methods::stock {

// The shortage list: products asked for at a till that the shop did not have. GetInsDelFaltas.
void register_shortages(module::Module& m);

}  // namespace quorvi::methods::stock
