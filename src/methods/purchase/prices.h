#pragma once

#include "module/module.h"

namespace quorvi::methods::purchase {

// Costs and sale prices per branch, and the price parameters of entry items.
void register_prices(module::Module& m);

}  // namespace quorvi::methods::purchase
