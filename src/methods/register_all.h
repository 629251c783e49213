#pragma once

#include "module/module.h"

namespace quorvi::methods {

// Publishes every remote method of the server.
void register_all(module::Module& m);

}  // namespace quorvi::methods
