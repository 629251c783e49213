#pragma once

#include "module/module.h"

namespace quorvi::methods::stock {

// Reading balances, moving them as sales do, and setting them from counts and adjustments:
// QtdEstoque, GetEstoque, GetEstoquelote, GetAtualizaEstVenda, GetAtualizaEst,
// GetAtualizaEstoque, EstoqueInv.
void register_balances(module::Module& m);

}  // namespace quorvi::methods::stock
