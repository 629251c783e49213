// Quotation lines, suppliers' prices and the short registers of the quotation program.
#include <gtest/gtest.h>

#include "purchase_fixture.h"

namespace quorvi::test {
namespace {

using dataset::DataType;

// Posts suppliers, short products, quotation lines and suppliers' prices with an operation letter,
// then compares the answer text and the stored rows. The letter applies to the whole post, so
// inserting, changing and deleting take separate calls. Rows are plain strings matched to the
// column lists by position, and blanks stand for values that are not given. The tests also pin
// down where the server departs from what was sent: it sets the supplier flags itself, holds back
// product prices on insert, and refuses to delete a supplier still in use.
const std::vector<ColumnDef> kSupplier = {{"CODICLI", DataType::Int32},
                                          {"CPF", DataType::AnsiString, 18},
                                          {"TIPO", DataType::AnsiString, 12},
                                          {"NOME", DataType::AnsiString, 60},
                                          {"SITUACAO", DataType::AnsiString, 5},
                                          {"DTCAD", DataType::DateTime},
                                          {"fDIFICMS", DataType::Double},
                                          {"CLIENTE", DataType::AnsiString, 1},
                                          {"APELIDO", DataType::AnsiString, 30},
                                          {"CEP", DataType::AnsiString, 9},
                                          {"ENDER", DataType::AnsiString, 60},
                                          {"NUMCASA", DataType::AnsiString, 10},
                                          {"COMPLEMENTO", DataType::AnsiString, 30},
                                          {"BAIRRO", DataType::AnsiString, 30},
                                          {"CIDADE", DataType::AnsiString, 30},
                                          {"EST", DataType::AnsiString, 2},
                                          {"FONE1", DataType::AnsiString, 15},
                                          {"FONE2", DataType::AnsiString, 15},
                                          {"CELULAR", DataType::AnsiString, 15},
                                          {"FAX", DataType::AnsiString, 15},
                                          {"EMAIL", DataType::AnsiString, 60},
                                          {"OBS", DataType::AnsiString, 100},
                                          {"REPRESENTANTE", DataType::AnsiString, 40}};

// Gives the first eight columns and leaves the rest blank. CLIENTE is sent as S on purpose, since
// the server is expected to store N whatever the client says.
std::vector<std::string> supplier(const std::string& key, const std::string& name) {
    std::vector<std::string> row = {key, "12345678000190",      "J",   name,
                                    "A", "2026-03-01 00:00:00", "1.5", "S"};
    // Pads the row from 8 to the 23 values of kSupplier, so a column appended to that list needs
    // no change here, while one inserted among the first eight does.
    row.resize(kSupplier.size(), "");
    return row;
}

using Quotations = PurchaseFixture;

TEST_F(Quotations, SuppliersAreRegisteredAsSuppliers) {
    ASSERT_EQ(
        result_text(post("GravaClienteCotacao", "I", kSupplier, {supplier("", "DISTRIBUIDORA")})),
        kUpdated);
    // FORNECEDOR is not among the posted columns, so its S comes from the server, and the posted
    // CLIENTE of S has become N.
    EXPECT_EQ(
        scalar_text("SELECT CONCAT_WS('/', NOME, CLIENTE, FORNECEDOR, fDIFICMS) FROM cliente"),
        "DISTRIBUIDORA/N/S/1.5");

    // Row 50 starts as a customer who is not a supplier, the opposite of what the change must
    // leave.
    sql().execute(
        "INSERT INTO cliente (CODICLI, NOME, CLIENTE, FORNECEDOR) VALUES "
        "(50, 'JOAO', 'S', 'N'), (51, 'ATACADO', 'N', 'S')");
    // Changing a record through this method turns it into a supplier: the flags of 50 go from SN
    // to NS.
    ASSERT_EQ(result_text(post("GravaClienteCotacao", "A", kSupplier, {supplier("50", "JOAO")})),
              kUpdated);
    EXPECT_EQ(scalar_text("SELECT CONCAT(CLIENTE, FORNECEDOR) FROM cliente WHERE CODICLI = 50"),
              "NS");

    // A post without rows is not an error; it gets the same answer as a successful one.
    EXPECT_EQ(result_text(post("GravaClienteCotacao", "I", kSupplier, {})), kUpdated);
}

// Four suppliers are each held by one table, entrada, pagar, venda or receber, and 54 by none, so
// a check that is dropped shows up in exactly one case.
TEST_F(Quotations, ASupplierThatDocumentsPointToIsKept) {
    sql().execute(
        "INSERT INTO cliente (CODICLI, NOME) VALUES (50, 'A'), (51, 'B'), (52, 'C'), "
        "(53, 'D'), (54, 'E')");
    sql().execute("INSERT INTO entrada (CODENTRADA, CODFOR) VALUES (1, 50)");
    sql().execute("INSERT INTO pagar (CODIFORN) VALUES (51)");
    sql().execute("INSERT INTO venda (CHAVE, COD_VENDA, CODEMP, CODCLI) VALUES ('K', 1, 1, 52)");
    sql().execute("INSERT INTO receber (CODCLI) VALUES (53)");
    struct Case {
        std::string key, answer;
    };
    // The answers are compared whole, accents and punctuation included, so a change of wording on
    // the server must be repeated here.
    const Case cases[] = {
        {"50", "Entrada possui fornecedor! não pode ser excluído!"},
        {"51", "Contas a pagar possui fornecedor! não pode ser excluído!"},
        {"52", "Venda possui cliente! não pode ser excluído!"},
        {"53", "Contas a receber possui cliente! não pode ser excluído!"},
        {"54", kUpdated},
    };
    // The deletes are posted one at a time, so each refusal is tied to its own key. The name is
    // blank because the key is enough to find the row.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(result_text(post("GravaClienteCotacao", "D", kSupplier, {supplier(c.key, "")})),
                  c.answer);
    }
    // Checks the table as well as the answers: a refusal must leave its row in place, and only 54
    // may be gone.
    EXPECT_EQ(scalar_text("SELECT GROUP_CONCAT(CODICLI ORDER BY CODICLI) FROM cliente"),
              "50,51,52,53");
}

// The two prices at the end are part of the posted row, but an insert doesn't store them.
const std::vector<ColumnDef> kShortProduct = {{"ID", DataType::Int32},
                                              {"CODI", DataType::Int32},
                                              {"CODALT", DataType::AnsiString, 15},
                                              {"REFERENCIA", DataType::AnsiString, 15},
                                              {"DESCRICAO", DataType::AnsiString, 55},
                                              {"MARCA", DataType::AnsiString, 18},
                                              {"UN", DataType::AnsiString, 3},
                                              {"LINHA", DataType::AnsiString, 35},
                                              {"GRUPO", DataType::Int32},
                                              {"DTCADASTRO", DataType::DateTime},
                                              {"CODCAT", DataType::Int32},
                                              {"NMECAT", DataType::AnsiString, 35},
                                              {"CODSEC", DataType::Int32},
                                              {"NMESEC", DataType::AnsiString, 35},
                                              {"CONTRO", DataType::AnsiString, 1},
                                              {"GENERICO", DataType::AnsiString, 1},
                                              {"VLRCUSTO", DataType::Double},
                                              {"VLRVENDA", DataType::Double}};

// Follows one product through its life: inserted without prices, priced by a separate operation,
// then deleted by its ID.
TEST_F(Quotations, ShortProductsGetTheirPricesLater) {
    // The row ends with cost 9 and sale price 19, yet both columns must be NULL afterwards, which
    // the query shows as 1/1.
    ASSERT_EQ(result_text(post("GravaProdutoCotacao", "I", kShortProduct,
                               {{"", "77", "789", "R1", "SABAO", "M", "UN", "L", "1",
                                 "2026-03-01 00:00:00", "2", "C", "3", "S", "N", "N", "9", "19"}})),
              kUpdated);
    EXPECT_EQ(scalar_text("SELECT CONCAT_WS('/', CODI, DESCRICAO, DTCADASTRO, VLRCUSTO IS NULL, "
                          "VLRVENDA IS NULL) FROM produto"),
              "77/SABAO/2026-03-01/1/1");
    // The insert sent a blank ID, so the one the database gave is read back for the next two
    // posts.
    const std::string id = scalar_text("SELECT ID FROM produto");
    // The ID is column 0 and the 17 prices take 1 to 17, which puts the date at 18 and the two
    // text columns at 19 and 20. The indexes assigned to the row below depend on this order.
    std::vector<ColumnDef> prices = {{"ID", DataType::Int32}};
    for (const char* c : {"VLRCUSTO", "VLRCOMPRA", "VLRULTCUSTO", "VLRCUSTOMED", "LUCRO", "ML",
                          "VLRVENDA", "PVATAC", "VLRVEND3", "VLRVEND4", "VLRVDAMED", "PVANTERIOR",
                          "DESCOMAX", "COMISSAO", "VLRPMC", "VLRPMIC", "VLR_PBM"})
        prices.push_back({c, DataType::Double});
    prices.push_back({"DTALTERACAO", DataType::DateTime});
    prices.push_back({"ALTEBAL", DataType::AnsiString, 5});
    prices.push_back({"TEMDESCO", DataType::AnsiString, 5});
    // "1" will do for numbers and text alike, so only the values that matter are replaced. The
    // date must be among them, since "1" is not a date.
    std::vector<std::string> row(prices.size(), "1");
    row[0] = id;
    // Index 1 is VLRCUSTO and index 7 is VLRVENDA, the two prices read back after the post.
    row[1] = "9";
    row[7] = "19";
    row[18] = "2026-03-02 00:00:00";
    // P is an operation of its own beside I, A and D: it writes the prices that the insert left
    // out.
    ASSERT_EQ(result_text(post("GravaProdutoCotacao", "P", prices, {row})), kUpdated);
    EXPECT_EQ(scalar_text("SELECT CONCAT_WS('/', VLRCUSTO, VLRVENDA) FROM produto"), "9/19");

    // A delete can be posted with the ID as its only column.
    ASSERT_EQ(result_text(post("GravaProdutoCotacao", "D", {{"ID", DataType::Int32}}, {{id}})),
              kUpdated);
    EXPECT_EQ(scalar_text("SELECT COUNT(*) FROM produto"), "0");
}

// CODCOT and CODPRD together identify a line; the same product may appear in several quotations.
const std::vector<ColumnDef> kLine = {
    {"CODCOT", DataType::Int32},           {"CODPRD", DataType::Int32},
    {"CODALT", DataType::AnsiString, 15},  {"DSCPRD", DataType::AnsiString, 100},
    {"QNTPRD", DataType::Double},          {"OBSERVA", DataType::AnsiString, 50},
    {"SITUACAO", DataType::AnsiString, 5}, {"UNDPRD", DataType::AnsiString, 6},
    {"CODFOR", DataType::Int32},           {"VLRUNI", DataType::Double},
    {"VLRTOT", DataType::Double},          {"ALIIPI", DataType::Double},
    {"VLRIPI", DataType::Double},          {"DIFICM", DataType::Double},
    {"TOTITE", DataType::Double},          {"SALDO", DataType::Double},
    {"SEL", DataType::AnsiString, 5}};

// Builds one line in the order of kLine. The quantity is used twice, as QNTPRD and as SALDO, so a
// new line starts with its full quantity as balance.
std::vector<std::string> line(const std::string& quotation, const std::string& product,
                              const std::string& quantity) {
    return {quotation, product, "",  "P", quantity, "",  "A",      "UN", "4",
            "1",       "1",     "0", "0", "0",      "1", quantity, "N"};
}

// The last column is posted as SEL but stored in cotapreco as SELECI.
const std::vector<ColumnDef> kPrice = {
    {"CODCOT", DataType::Int32},           {"CODPRD", DataType::Int32},
    {"DSCPRD", DataType::AnsiString, 100}, {"UNDPRD", DataType::AnsiString, 6},
    {"CODFOR", DataType::Int32},           {"DSCFOR", DataType::AnsiString, 60},
    {"PRZENT", DataType::Double},          {"PRZPAG", DataType::Double},
    {"QNTQNT", DataType::Double},          {"VLRUNI", DataType::Double},
    {"TOTITE", DataType::Double},          {"ALIIPI", DataType::Double},
    {"VALIPI", DataType::Double},          {"DIFALQ", DataType::Double},
    {"VLRTOT", DataType::Double},          {"SEL", DataType::AnsiString, 5}};

// Despite the Get in their names, both methods write, and the letter decides what they do.
TEST_F(Quotations, LinesAndPricesOfAQuotation) {
    // Product 9 is put into quotations 1 and 2, so a change or delete that matched on the product
    // alone would also hit the other quotation.
    ASSERT_EQ(result_text(post("GetInsDelCotaItens", "I", kLine,
                               {line("1", "9", "5"), line("1", "8", "6"), line("2", "9", "7")})),
              kUpdated);
    ASSERT_EQ(result_text(post("GetInsDelCotaItens", "A", kLine, {line("1", "9", "50")})),
              kUpdated);
    ASSERT_EQ(result_text(post("GetInsDelCotaItens", "D", kLine, {line("1", "8", "")})), kUpdated);
    EXPECT_EQ(scalar_text("SELECT GROUP_CONCAT(CONCAT(CODCOT, ':', CODPRD, '=', QNTPRD) ORDER BY "
                          "CODCOT, CODPRD) FROM cotaitens"),
              "1:9=50,2:9=7");

    // Supplier 4, named A, quotes 5 units at 2 each, which makes the 10 in both TOTITE and VLRTOT;
    // the tax columns between them are 0.
    ASSERT_EQ(result_text(post("GetInsDelCotaPreco", "I", kPrice,
                               {{"1", "9", "P", "UN", "4", "A", "5", "30", "5", "2", "10", "0", "0",
                                 "0", "10", "S"}})),
              kUpdated);
    EXPECT_EQ(scalar_text("SELECT CONCAT_WS('/', DSCFOR, VLRUNI, SELECI) FROM cotapreco"), "A/2/S");
    // Only the quotation and the product are filled in. The supplier is blank, and the price of
    // supplier 4 is still removed.
    ASSERT_EQ(
        result_text(post("GetInsDelCotaPreco", "D", kPrice,
                         {{"1", "9", "", "", "", "", "", "", "", "", "", "", "", "", "", ""}})),
        kUpdated);
    EXPECT_EQ(scalar_text("SELECT COUNT(*) FROM cotapreco"), "0");
}

}  // namespace
}  // namespace quorvi::test
