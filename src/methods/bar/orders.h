#pragma once

#include "module/module.h"

namespace quorvi::methods::bar {

// Orders and their items, the menu tables, and the guests' satisfaction answers.
void register_orders(module::Module& m);

}  // namespace quorvi::methods::bar
