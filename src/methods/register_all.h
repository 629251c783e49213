#pragma once

#include "registry.h"

namespace quorvi::methods {

// Publishes every remote method of the server.
void register_all(transport::Registry& r);

}  // namespace quorvi::methods
