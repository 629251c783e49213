#pragma once

#include "module/module.h"

namespace quorvi::methods::sales {

// Documents of the sales-force app: finished sales (GetGravaVendasFV) and DAV documents
// (GravaDAVFV), each a list of headers and a list of items.
void register_sales_force(module::Module& m);

}  // namespace quorvi::methods::sales
