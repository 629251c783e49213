#pragma once

#include "module/module.h"

namespace quorvi::methods::purchase {

// Posting of a purchase entry to stock (and its reversal), and of a transfer received.
void register_posting(module::Module& m);

}  // namespace quorvi::methods::purchase
