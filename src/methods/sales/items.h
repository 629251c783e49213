#pragma once

#include "module.h"

namespace quorvi::methods::sales {

// Sale items and their stock effect: GetGravaVendasDetalhe, VerificaGravacaoItens, and the
// temporary items of GetInsDelVendasItens.
void register_items(module::Module& m);

}  // namespace quorvi::methods::sales
