/*
 * Fills one module with the whole finance domain by passing it to five registration functions in
 * turn, from the reference tables to the payables.
 */
#include "methods/finance/register.h"

#include "methods/finance/agreements.h"
#include "methods/finance/interest.h"
#include "methods/finance/payables.h"
#include "methods/finance/receivables.h"
#include "methods/finance/reference_tables.h"

namespace quorvi::methods::finance {

void register_methods(module::Module& m) {
    register_reference_tables(m);
    register_agreements(m);
    register_receivables(m);
    register_interest(m);
    register_payables(m);
}

}  // namespace quorvi::methods::finance
