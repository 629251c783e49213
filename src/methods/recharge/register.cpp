/*
 * Passes the module to the catalogue of operators and products, then to the sales.
 */
#include "methods/recharge/register.h"

#include "methods/recharge/catalogue.h"
#include "methods/recharge/sales.h"

namespace quorvi::methods::recharge {

void register_methods(module::Module& m) {
    register_catalogue(m);
    register_sales(m);
}

}  // namespace quorvi::methods::recharge
