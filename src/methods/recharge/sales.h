#pragma once

#include "module/module.h"

namespace quorvi::methods::recharge {

// The recharges sold at the till.
void register_sales(module::Module& m);

}  // namespace quorvi::methods::recharge
