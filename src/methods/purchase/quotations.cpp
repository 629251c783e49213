/*
 * Registers the batch writes of the quotation screens: lines, suppliers' prices, and short records
 * for products and suppliers. There is no control flow here; each registration hands the module a
 * table, its key and its column bindings. Lines and prices share the key columns CODCOT and
 * CODPRD, which link the two tables. The product and supplier batches also borrow rules from the
 * master data methods, so a change there takes effect here too.
 */
#include "methods/purchase/quotations.h"

#include "methods/masterdata/customers.h"
#include "methods/masterdata/products.h"

namespace quorvi::methods::purchase {
namespace {

using namespace module::notation;

// CODFOR is an ordinary column here, so a line holds one supplier at a time, while kQuotedPrice
// describes a row per supplier. The key columns are bound as well, because their values come with
// the received row.
const Bindings kQuotationLine = {
    {"CODCOT", Int},   {"CODPRD", Int},    {"CODALT", Text},  {"DSCPRD", Text},  {"QNTPRD", Float},
    {"OBSERVA", Text}, {"SITUACAO", Text}, {"UNDPRD", Text},  {"CODFOR", Int},   {"VLRUNI", Float},
    {"VLRTOT", Float}, {"ALIIPI", Float},  {"VLRIPI", Float}, {"DIFICM", Float}, {"TOTITE", Float},
    {"SALDO", Float},  {"SEL", Text}};

// SELECI is filled from the received field SEL: a row sent with SEL 'S' stores 'S' in SELECI.
// Column names differ between the two tables, such as VLRIPI there and VALIPI here, so bindings
// cannot be copied from one list to the other.
const Bindings kQuotedPrice = {
    {"CODCOT", Int},   {"CODPRD", Int},   {"DSCPRD", Text},  {"UNDPRD", Text},
    {"CODFOR", Int},   {"DSCFOR", Text},  {"PRZENT", Float}, {"PRZPAG", Float},
    {"QNTQNT", Float}, {"VLRUNI", Float}, {"TOTITE", Float}, {"ALIIPI", Float},
    {"VALIPI", Float}, {"DIFALQ", Float}, {"VLRTOT", Float}, {"SELECI", Text, received_as("SEL")}};

// The product register in short form; every other column keeps its default.
const Bindings kShortProduct = {{"CODI", Int},       {"CODALT", Text}, {"REFERENCIA", Text},
                                {"DESCRICAO", Text}, {"MARCA", Text},  {"UN", Text},
                                {"LINHA", Text},     {"GRUPO", Int},   {"DTCADASTRO", Date},
                                {"CODCAT", Int},     {"NMECAT", Text}, {"CODSEC", Int},
                                {"NMESEC", Text},    {"CONTRO", Text}, {"GENERICO", Text}};

// A record written here is a supplier, whatever the row says.
const Bindings kSupplier = {{"CPF", Text},
                            {"TIPO", Text},
                            {"NOME", Text},
                            {"APELIDO", Text},
                            {"CEP", Text},
                            {"ENDER", Text},
                            {"NUMCASA", Text},
                            {"COMPLEMENTO", Text},
                            {"BAIRRO", Text},
                            {"CIDADE", Text},
                            {"EST", Text},
                            {"FONE1", Text},
                            {"FONE2", Text},
                            {"CELULAR", Text},
                            {"FAX", Text},
                            {"EMAIL", Text},
                            {"SITUACAO", Text},
                            {"DTCAD", Date},
                            {"OBS", Text},
                            {"REPRESENTANTE", Text},
                            {"fDIFICMS", Float},
                            {"CLIENTE", Text, constant("N")},
                            {"FORNECEDOR", Text, constant("S")}};

}  // namespace

void register_quotations(module::Module& m) {
    // A line is identified by quotation and product together, so one product has one line per
    // quotation under this key.
    m.batch("GetInsDelCotaItens",
            {.table = "cotaitens", .key = {"CODCOT", "CODPRD"}, .columns = kQuotationLine});
    // "A" and "D" reach every supplier's price of the quotation line.
    m.batch("GetInsDelCotaPreco",
            {.table = "cotapreco", .key = {"CODCOT", "CODPRD"}, .columns = kQuotedPrice});
    // The key is ID, which kShortProduct does not bind; CODI is stored as a plain column. The two
    // extra updates come from the product methods, which keeps their rules in one place.
    m.batch("GravaProdutoCotacao",
            {.list = "ds_Produtos",
             .table = "produto",
             .key = {"ID"},
             .columns = kShortProduct,
             .updates = {masterdata::product_price_update(), masterdata::product_touch()}});
    // A supplier that documents point to is kept, as the customer register keeps it.
    m.batch("GravaClienteCotacao", {.list = "ds_Cliente",
                                    .table = "cliente",
                                    .key = {"CODICLI"},
                                    .columns = kSupplier,
                                    .kept_by = masterdata::customer_documents()});
}

}  // namespace quorvi::methods::purchase
