#pragma once

#include "module.h"

namespace quorvi::module {

// GetBuscaConfiguracao: the configuration records, passed whole to clients.
void register_configuration(Module& m);

}  // namespace quorvi::module
