#pragma once

#include "module/module.h"

namespace quorvi::methods::stock {

// Stock locations: GetBuscaLocal, UltimoLocal.
void register_locations(module::Module& m);

}  // namespace quorvi::methods::stock
