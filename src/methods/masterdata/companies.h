#pragma once

#include "module/module.h"

namespace quorvi::methods::masterdata {

// The methods of companies (branches) and fiscal tables.
void register_companies(module::Module& m);

}  // namespace quorvi::methods::masterdata
