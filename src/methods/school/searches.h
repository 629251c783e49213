#pragma once

#include "module/module.h"

namespace quorvi::methods::school {

// The searches of the school's tables and of their links.
void register_searches(module::Module& m);

}  // namespace quorvi::methods::school
