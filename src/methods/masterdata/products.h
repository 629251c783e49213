#pragma once

#include "module/module.h"

namespace quorvi::methods::masterdata {

// Operations "P" (prices by ID) and "T" (changed today, by CODI) of the product register, shared
// with the register's short form.
const module::UpdateCode& product_price_update();
const module::UpdateCode& product_touch();

// The methods of products and their searches.
void register_products(module::Module& m);

}  // namespace quorvi::methods::masterdata
