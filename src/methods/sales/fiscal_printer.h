#pragma once

#include "module/module.h"

namespace quorvi::methods::sales {

// Sales of terminals with a fiscal printer: GravaEcfVendaCabecalho, GravaEcfVendaDetalhe and
// GravaEcfTotalTipoPagamento store their rows as sent, without a terminal key.
void register_fiscal_printer(module::Module& m);

}  // namespace quorvi::methods::sales
