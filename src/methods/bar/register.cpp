/*
 * Passes one module to the domain's three registration functions in turn, orders first.
 */
#include "register.h"

#include "order_sales.h"
#include "orders.h"
#include "tables.h"

namespace quorvi::methods::bar {

void register_methods(module::Module& m) {
    register_orders(m);
    register_tables(m);
    register_order_sales(m);
}

}  // namespace quorvi::methods::bar
