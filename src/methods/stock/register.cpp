/*
 * Gathers the registration functions of the stock domain behind one call, which passes the same
 * module to each of them in turn.
 */
#include "methods/stock/register.h"

#include "methods/stock/balances.h"
#include "methods/stock/card.h"
#include "methods/stock/inventory.h"
#include "methods/stock/locations.h"
#include "methods/stock/shortages.h"

namespace quorvi::methods::stock {

void register_methods(module::Module& m) {
    register_balances(m);
    register_card(m);
    register_inventory(m);
    register_locations(m);
    register_shortages(m);
}

}  // namespace quorvi::methods::stock
