#pragma once

#include "module/module.h"

namespace quorvi::methods::purchase {

// Purchase entries: headers, items and instalments, their totals, searches and reports, and
// the purchase-order items.
void register_entries(module::Module& m);

}  // namespace quorvi::methods::purchase
