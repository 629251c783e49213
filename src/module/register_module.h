#pragma once

#include "module.h"

namespace quorvi::module {

// The module's own methods: generic lookups, configuration, audit log.
void register_module_methods(Module& m);

}  // namespace quorvi::module
