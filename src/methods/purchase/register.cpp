/*
 * Publishes the purchase domain by passing one module to five registration functions in turn; a
 * new group of purchase methods needs its call here.
 */
#include "methods/purchase/register.h"

#include "methods/purchase/entries.h"
#include "methods/purchase/payables.h"
#include "methods/purchase/posting.h"
#include "methods/purchase/prices.h"
#include "methods/purchase/quotations.h"

namespace quorvi::methods::purchase {

void register_methods(module::Module& m) {
    register_entries(m);
    register_posting(m);
    register_payables(m);
    register_prices(m);
    register_quotations(m);
}

}  // namespace quorvi::methods::purchase
