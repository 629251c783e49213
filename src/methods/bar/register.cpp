/*
 * Gathers the bar domain's three groups of methods into one call on the given module.
 */
#include "methods/bar/register.h"

#include "methods/bar/order_sales.h"
#include "methods/bar/orders.h"
#include "methods/bar/tables.h"

namespace quorvi::methods::bar {

void register_methods(module::Module& m) {
    register_orders(m);
    register_tables(m);
    register_order_sales(m);
}

}  // namespace quorvi::methods::bar
