#pragma once

#include "module/module.h"

namespace quorvi::methods::finance {

// The methods of this domain: receivables and their interest, payables and their payments,
// agreements, and the finance reference tables.
void register_methods(module::Module& m);

}  // namespace quorvi::methods::finance
