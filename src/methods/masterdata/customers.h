#pragma once

#include "module/module.h"

namespace quorvi::methods::masterdata {

// Documents that keep a customer or supplier: its delete is refused while any points to it.
const std::vector<module::Dependent>& customer_documents();

// The methods of customers, their contacts, agreements and pictures, regions.
void register_customers(module::Module& m);

}  // namespace quorvi::methods::masterdata
