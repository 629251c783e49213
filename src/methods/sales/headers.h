#pragma once

#include "module.h"

namespace quorvi::methods::sales {

// Sale headers sent by terminals: GetGravaVendasCabecalho, VerificaGravacaoVenda.
void register_headers(module::Module& m);

}  // namespace quorvi::methods::sales
