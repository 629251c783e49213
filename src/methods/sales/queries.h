#pragma once

#include "module/module.h"

namespace quorvi::methods::sales {

// Reads of recorded sales: a product's sales, sold products with their stock, controlled items,
// cancelled sales, receivables by payment kind, cash summaries per payment form, and the lists
// of card administrators and payment forms.
void register_queries(module::Module& m);

}  // namespace quorvi::methods::sales
