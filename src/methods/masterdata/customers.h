#pragma once

#include "module.h"

namespace quorvi::methods::masterdata {

// The methods of customers, their contacts, agreements and pictures, regions.
void register_customers(module::Module& m);

}  // namespace quorvi::methods::masterdata
