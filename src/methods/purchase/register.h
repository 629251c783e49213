#pragma once

#include "module/module.h"

namespace quorvi::methods::purchase {

// Purchase entries, their posting to stock and payables, prices and quotations.
void register_methods(module::Module& m);

}  // namespace quorvi::methods::purchase
