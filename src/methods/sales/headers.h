#pragma once

#include "module/module.h"

namespace quorvi::methods::sales {

// Sale headers sent by terminals: GetGravaVendasCabecalho, VerificaGravacaoVenda.
void register_headers(module::Module& m);

// What a terminal's recorded header stores, read from the received row of the same columns;
// the other ways of recording a sale store variants of it.
const module::Bindings& header_columns();

}  // namespace quorvi::methods::sales
