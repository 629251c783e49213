#pragma once

#include "module/module.h"

namespace quorvi::methods::recharge {

// The methods of this domain: recharge operators, their products and where they are offered,
// and the recharges sold.
void register_methods(module::Module& m);

}  // namespace quorvi::methods::recharge
