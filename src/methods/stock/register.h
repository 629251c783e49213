#pragma once

#include "module/module.h"

namespace quorvi::methods::stock {

// The methods of this domain: stock balances, inventory, lots, locations, shortages.
void register_methods(module::Module& m);

}  // namespace quorvi::methods::stock
