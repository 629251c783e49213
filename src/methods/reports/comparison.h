#pragma once

#include "module/module.h"

namespace quorvi::methods::reports {

// Purchases against sales over a period, by supplier, by group (and subgroup), and sales by
// salesperson and group. Each report fills its shared work table and answers its rows.
void register_comparison(module::Module& m);

}  // namespace quorvi::methods::reports
