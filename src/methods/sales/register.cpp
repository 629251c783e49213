/*
 * Passes one module to the registration function of each group of sale methods in turn; a new
 * group has to be called here for its methods to be registered.
 */
#include "register.h"

#include "cancellation.h"
#include "consignment.h"
#include "documents.h"
#include "fiscal_printer.h"
#include "headers.h"
#include "items.h"
#include "payments.h"
#include "queries.h"
#include "sales_force.h"

namespace quorvi::methods::sales {

void register_methods(module::Module& m) {
    register_headers(m);
    register_items(m);
    register_payments(m);
    register_cancellation(m);
    register_fiscal_printer(m);
    register_sales_force(m);
    register_documents(m);
    register_consignment(m);
    register_queries(m);
}

}  // namespace quorvi::methods::sales
