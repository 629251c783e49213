#pragma once

#include "module.h"

namespace quorvi::methods::masterdata {

// The methods of products and their searches.
void register_products(module::Module& m);

}  // namespace quorvi::methods::masterdata
