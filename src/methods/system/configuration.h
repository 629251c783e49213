#pragma once

#include "module/module.h"

namespace quorvi::methods::system {

// GetBuscaConfiguracao: the configuration records, passed whole to clients.
void register_configuration(module::Module& m);

}  // namespace quorvi::methods::system
