#pragma once

#include "module/module.h"

namespace quorvi::methods::reports {

// The methods of this domain: the purchase-versus-sale comparison reports.
void register_methods(module::Module& m);

}  // namespace quorvi::methods::reports
