#pragma once

#include "module/module.h"

namespace quorvi::methods::access {

// The methods of this domain: users, client programs, screens, levels and rights.
void register_methods(module::Module& m);

}  // namespace quorvi::methods::access
