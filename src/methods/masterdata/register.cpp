/*
 * Passes one module through the five registration functions of this domain; an area not called
 * here registers no methods.
 */
#include "register.h"

#include "classification.h"
#include "companies.h"
#include "customers.h"
#include "products.h"
#include "staff.h"

namespace quorvi::methods::masterdata {

void register_methods(module::Module& m) {
    register_customers(m);
    register_products(m);
    register_classification(m);
    register_companies(m);
    register_staff(m);
}

}  // namespace quorvi::methods::masterdata
