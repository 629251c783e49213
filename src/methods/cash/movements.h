#pragma once

#include "module/module.h"

namespace quorvi::methods::cash {

// Shifts opened and uploaded by terminals, supplies and withdrawals, cash-book entries and
// employees' pay transfers.
void register_movements(module::Module& m);

}  // namespace quorvi::methods::cash
