#pragma once

#include "module/module.h"

namespace quorvi::methods::masterdata {

// The methods of product classification tables.
void register_classification(module::Module& m);

}  // namespace quorvi::methods::masterdata
