/*
 * Hands one module to each sales registrar in turn; the registrars share nothing here but that
 * module, and a new group of sales methods joins the domain by adding its registrar to this list.
 */
#include "methods/sales/register.h"

#include "methods/sales/cancellation.h"
#include "methods/sales/consignment.h"
#include "methods/sales/documents.h"
#include "methods/sales/fiscal_printer.h"
#include "methods/sales/headers.h"
#include "methods/sales/items.h"
#include "methods/sales/payments.h"
#include "methods/sales/queries.h"
#include "methods/sales/sales_force.h"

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
