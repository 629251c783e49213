#pragma once

#include "module/module.h"

namespace quorvi::methods::sales {

// Sale payments and the receivables they create: GetGravaVendasPagamento,
// VerificaGravacaoParcela.
void register_payments(module::Module& m);

// What a terminal's recorded payment stores, read from the received row of the same columns;
// the other ways of recording a sale store variants of it.
const module::Bindings& payment_columns();

}  // namespace quorvi::methods::sales
