#pragma once

#include "module/module.h"

namespace quorvi::methods::system {

// The methods of this domain, the server's own: generic lookups, configuration, audit log.
void register_methods(module::Module& m);

}  // namespace quorvi::methods::system
