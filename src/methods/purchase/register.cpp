/*
 * Registers the purchase methods on one module by calling each area's own registration function in
 * turn.
 */
#include "register.h"

#include "entries.h"
#include "payables.h"
#include "posting.h"
#include "prices.h"
#include "quotations.h"

namespace quorvi::methods::purchase {

void register_methods(module::Module& m) {
    register_entries(m);
    register_posting(m);
    register_payables(m);
    register_prices(m);
    register_quotations(m);
}

}  // namespace quorvi::methods::purchase
