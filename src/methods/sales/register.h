#pragma once

#include "module.h"

namespace quorvi::methods::sales {

// The methods of this domain: sale recording: headers, items, payments.
void register_methods(module::Module& m);

}  // namespace quorvi::methods::sales
