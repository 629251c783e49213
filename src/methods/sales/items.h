#pragma once

#include "module/module.h"

namespace quorvi::methods::sales {

// Sale items and their stock effect: GetGravaVendasDetalhe, VerificaGravacaoItens, and the
// temporary items of GetInsDelVendasItens.
void register_items(module::Module& m);

// What a terminal's recorded item stores, read from the received row of the same columns;
// the other ways of recording a sale store variants of it.
const module::Bindings& item_columns();

}  // namespace quorvi::methods::sales
