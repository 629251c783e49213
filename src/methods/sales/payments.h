#pragma once

#include "module.h"

namespace quorvi::methods::sales {

// Sale payments and the receivables they create: GetGravaVendasPagamento,
// VerificaGravacaoParcela.
void register_payments(module::Module& m);

}  // namespace quorvi::methods::sales
