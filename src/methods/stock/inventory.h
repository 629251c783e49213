#pragma once

#include "module/module.h"

namespace quorvi::methods::stock {

// Inventory counts, their lots and the controlled lot balances: GravaInventario,
// UltimoInventario, GravaLotes, GetBuscaLotes, GravaControlados.
void register_inventory(module::Module& m);

}  // namespace quorvi::methods::stock
