#pragma once

#include "module/module.h"

namespace quorvi::methods::cash {

// The figures of a shift and of a day, the listings and look-ups of shifts, and the fiscal
// closing by payment type.
void register_closing(module::Module& m);

}  // namespace quorvi::methods::cash
