/*
 * Empties the purchasing, stock, price, quotation and sales tables after the inherited setup, so
 * that a test counts only its own rows.
 */
#include "purchase_fixture.h"

namespace quorvi::test {

void PurchaseFixture::SetUp() {
    MethodTest::SetUp();
    // A table missing here keeps rows from earlier tests in the shared database.
    for (const char* t :
         {"entrada",   "entrprod",       "parcentrada", "pedprod",  "estoque",    "controlados",
          "fornprd",   "produto",        "tipnf",       "contdata", "pagar",      "pagardetal",
          "prazo",     "kvtppc",         "kvtppv",      "kvttab",   "kvtecp",     "cotaitens",
          "cotapreco", "cliente",        "fornecedor",  "venda",    "vendasprod", "receber",
          "inventar",  "ajuste_estoque", "vendedor",    "filial",   "usu"})
        sql().execute(std::string("DELETE FROM ") + t);
}

}  // namespace quorvi::test
