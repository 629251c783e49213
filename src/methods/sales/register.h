#pragma once

#include "module/module.h"

namespace quorvi::methods::sales {

// The methods of this domain: sale recording (headers, items, payments), cancellation and
// invoice data, fiscal-printer and sales-force sales, pre-sales, DAVs and service orders,
// consignments, and the sales queries.
void register_methods(module::Module& m);

}  // namespace quorvi::methods::sales
