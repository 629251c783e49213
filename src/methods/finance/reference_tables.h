#pragma once

#include "module/module.h"

namespace quorvi::methods::finance {

// Chart of accounts, cost centres, accounts, title types, banks, cards, payment terms,
// collectors, taxes, vouchers and pay items: their searches and maintenance.
void register_reference_tables(module::Module& m);

}  // namespace quorvi::methods::finance
