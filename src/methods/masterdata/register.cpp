/*
 * Registers the master data methods on one module by passing it in turn to the register function
 * of each area.
 */
#include "methods/masterdata/register.h"

#include "methods/masterdata/classification.h"
#include "methods/masterdata/companies.h"
#include "methods/masterdata/customers.h"
#include "methods/masterdata/products.h"
#include "methods/masterdata/staff.h"

namespace quorvi::methods::masterdata {

void register_methods(module::Module& m) {
    register_customers(m);
    register_products(m);
    register_classification(m);
    register_companies(m);
    register_staff(m);
}

}  // namespace quorvi::methods::masterdata
