#pragma once

#include "module/module.h"

namespace quorvi::methods::masterdata {

// The methods of this domain: customers, products, classification tables, companies and fiscal
// tables, staff.
void register_methods(module::Module& m);

}  // namespace quorvi::methods::masterdata
