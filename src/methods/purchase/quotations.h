#pragma once

#include "module/module.h"

namespace quorvi::methods::purchase {

// Quotation lines and suppliers' prices, and the short product and supplier registers of the
// quotation program.
void register_quotations(module::Module& m);

}  // namespace quorvi::methods::purchase
