/*
 * Gathers the stock methods: one call to register_methods adds each group's methods to the same
 * module.
 */
#include "register.h"

#include "balances.h"
#include "card.h"
#include "inventory.h"
#include "locations.h"
#include "shortages.h"

namespace quorvi::methods::stock {

void register_methods(module::Module& m) {
    register_balances(m);
    register_card(m);
    register_inventory(m);
    register_locations(m);
    register_shortages(m);
}

}  // namespace quorvi::methods::stock
