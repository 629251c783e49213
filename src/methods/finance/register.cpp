/*
 * Fills one module with the finance methods by handing it, by reference, to five registration
 * functions in turn.
 */
#include "register.h"

#include "agreements.h"
#include "interest.h"
#include "payables.h"
#include "receivables.h"
#include "reference_tables.h"

namespace quorvi::methods::finance {

void register_methods(module::Module& m) {
    register_reference_tables(m);
    register_agreements(m);
    register_receivables(m);
    register_interest(m);
    register_payables(m);
}

}  // namespace quorvi::methods::finance
