#pragma once

#include "module/module.h"

namespace quorvi::methods::sales {

// Goods handed to a customer on consignment: GetGravaConsignacao records a consignment with its
// items, or the fiscal coupon and situation of consignments already stored.
void register_consignment(module::Module& m);

}  // namespace quorvi::methods::sales
