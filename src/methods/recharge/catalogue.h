#pragma once

#include "module/module.h"

namespace quorvi::methods::recharge {

// Operators, the states they serve, their products and where each product is offered.
void register_catalogue(module::Module& m);

}  // namespace quorvi::methods::recharge
