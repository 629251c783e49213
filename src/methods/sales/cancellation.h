#pragma once

#include "module/module.h"

namespace quorvi::methods::sales {

// Changes to recorded sales: GetCancelarVendas cancels whole sales and returns their stock;
// GetAtualizarVendas stores the electronic invoice's data on their headers.
void register_cancellation(module::Module& m);

}  // namespace quorvi::methods::sales
