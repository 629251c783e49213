#pragma once

#include "module/module.h"

namespace quorvi::methods::bar {

// The methods of this domain: table orders and their items, the menu's categories,
// complements and notes, moving and joining tables, and orders recorded as sales.
void register_methods(module::Module& m);

}  // namespace quorvi::methods::bar
