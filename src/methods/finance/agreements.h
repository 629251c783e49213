#pragma once

#include "module/module.h"

namespace quorvi::methods::finance {

// Customer agreements (members, dependants, limit, closing of accounts) and the branches'
// bank collection agreements.
void register_agreements(module::Module& m);

}  // namespace quorvi::methods::finance
