#pragma once

#include "module/module.h"

namespace quorvi::methods::finance {

// Receivables: their search, maintenance, a customer's position and balances, and the school
// charges that become bank slips.
void register_receivables(module::Module& m);

}  // namespace quorvi::methods::finance
