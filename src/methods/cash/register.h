#pragma once

#include "module/module.h"

namespace quorvi::methods::cash {

// The methods of this domain: cash shifts and their movements, closing and summaries.
void register_methods(module::Module& m);

}  // namespace quorvi::methods::cash
