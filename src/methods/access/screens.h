#pragma once

#include "module/module.h"

namespace quorvi::methods::access {

// The client programs, their screens, the access levels and the rights of a level on a screen.
void register_screens(module::Module& m);

}  // namespace quorvi::methods::access
