// Recharge operators, their products and the recharges sold, through HTTP.
#include <gtest/gtest.h>

#include "method_test.h"

namespace quorvi::test {
namespace {

using dataset::DataType;
using Strings = std::vector<std::string>;

// Sends rows of recharge operators, their states, their products and sales to the server, then
// checks both the answer text and what the database holds. The column lists describe the rows: a
// row is a list of texts matched to its columns by position, so a list and its rows must change
// together. The action letter says what is done with a row: "I" inserts, "A" alters, "D" deletes.
// The fixture empties the tables before a test, and the search test fills them by SQL, so it does
// not depend on the writing methods.
constexpr DataType kText = DataType::AnsiString;

const std::vector<ColumnDef> kOperator = {{"CONTROLE", DataType::Int32},
                                          {"CODIGOOPERADORA", kText, 20},
                                          {"NOMEOPERADORA", kText, 60},
                                          {"ULTIMAATUALIZACAOOPERADORA", DataType::DateTime},
                                          {"TIPOOPERADORA", kText, 20}};
const std::vector<ColumnDef> kProduct = {{"CONTROLE", kText, 10},
                                         {"CODIGOOPERADORA", kText, 20},
                                         {"CODIGOPRODUTO", kText, 20},
                                         {"NOMEPRODUTO", kText, 100},
                                         {"PRECOCOMPRAPRODUTO", DataType::Double},
                                         {"PRECOVENDAPRODUTO", DataType::Double},
                                         {"PRECOVARIAVELPRODUTO", DataType::Double},
                                         {"VALORMINIMOPRODUTO", DataType::Double},
                                         {"VALORMAXIMOPRODUTO", DataType::Double},
                                         {"VALORINCREMENTOPRODUTO", DataType::Double},
                                         {"VALIDADEPRODUTO", DataType::Int32},
                                         {"MODELORECARGA", kText, 20}};
const std::vector<ColumnDef> kState = {
    {"CONTROLE", kText, 10}, {"CODIGOOPERADORA", kText, 20}, {"ESTADOOPERADORA", kText, 2}};

// Builds the columns grouped by type, not in a meaningful order. sale() and the STATUS lookup
// therefore go by name, and a column added here needs no change there unless it must carry a
// value.
std::vector<ColumnDef> sale_columns() {
    std::vector<ColumnDef> c;
    for (const char* n : {"CONTROLE", "COD_ONLINE", "CONTROLEPRODUTO", "NSU"})
        c.push_back({n, DataType::Int32});
    for (const char* n :
         {"CODIGOOPERADORA", "OPERADORA", "CODIGOPRODUTO", "NOMEPRODUTO", "REENVIO", "PAGO", "PIN",
          "LOTE", "SERIE", "DDD", "FONE", "CODIGOASSINANTE", "MENSAGEM", "POSSUIBOLETO",
          "UF_TERMINAL", "ID_TERMINAL", "USUARIO_LOCAL", "STATUS"})
        c.push_back({n, kText, 60});
    for (const char* n : {"PRECO", "FACE"}) c.push_back({n, DataType::Double});
    for (const char* n : {"VENCIMENTO", "DATARV", "DATASIS", "HORASIS"})
        c.push_back({n, DataType::DateTime});
    return c;
}

class Recharge : public MethodTest {
  protected:
    // The rows outlive a test in the database. Without this clean-up the bare counts below, such
    // as one product left, would include rows of earlier tests.
    void SetUp() override {
        MethodTest::SetUp();
        for (const char* t : {"operadoras", "operadoraestados", "operadoraprodutos",
                              "operaprodonline", "operaprodpin", "operadoravendas"})
            sql().execute(std::string("DELETE FROM ") + t);
    }
    // Answers one sale as texts in the order of sale_columns(). A column not named in the loop
    // stays an empty string, and `day` is a bare date, to which a time is added.
    std::vector<std::string> sale(const std::string& controle, const std::string& day,
                                  const std::string& status) {
        const auto columns = sale_columns();
        std::vector<std::string> row(columns.size());
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const auto& n = columns[i].name;
            if (n == "CONTROLE") row[i] = controle;
            if (n == "CONTROLEPRODUTO") row[i] = "1";
            if (n == "CODIGOOPERADORA") row[i] = "VIVO";
            if (n == "NOMEPRODUTO") row[i] = "Vivo 20";
            if (n == "STATUS") row[i] = status;
            if (n == "PRECO") row[i] = "20";
            if (n == "DATASIS" || n == "DATARV") row[i] = day + " 10:00:00";
            // Only the time matters here: the date part differs from DATASIS, so the test can tell
            // which column each half of its expected text came from.
            if (n == "HORASIS") row[i] = "1899-12-30 10:15:30";
        }
        return row;
    }
};

TEST_F(Recharge, OperatorsAreUpdatedByTheirCodeAndTheOtherTablesOnlyInsertedOrDeleted) {
    ASSERT_EQ(write("GetInsDelOperadoras", "I", kOperator,
                    {{"1", "VIVO", "Vivo", "2026-01-01 00:00:00", "ONLINE"},
                     {"2", "TIM", "Tim", "2026-01-01 00:00:00", "PIN"}}),
              "Registro Atualizado");
    // The row's CONTROLE is not what finds it.
    EXPECT_EQ(write("GetInsDelOperadoras", "A", kOperator,
                    {{"99", "TIM", "Tim Brasil", "2026-02-01 00:00:00", "PIN"}}),
              "Registro Atualizado");
    // GROUP_CONCAT joins its arguments within a row and puts a comma between rows. The altered row
    // reads "2Tim Brasil", so it kept its CONTROLE 2 and did not take the 99 that was sent, and
    // VIVO is untouched.
    EXPECT_EQ(scalar_text("SELECT GROUP_CONCAT(CONTROLE, NOMEOPERADORA ORDER BY CONTROLE) FROM "
                          "operadoras"),
              "1Vivo,2Tim Brasil");

    ASSERT_EQ(write("GetInsDelOperadoraEstados", "I", kState, {{"5", "VIVO", "RN"}}),
              "Registro Atualizado");
    // States cannot be altered. The test accepts any answer but the success text, so the wording
    // of the refusal is free to change.
    EXPECT_NE(write("GetInsDelOperadoraEstados", "A", kState, {{"5", "VIVO", "PB"}}),
              "Registro Atualizado");
    ASSERT_EQ(
        write("GetInsDelOperadoraProdutos", "I", kProduct,
              {{"7", "VIVO", "V20", "Vivo 20", "18", "20", "0", "0", "0", "0", "30", "ONLINE"}}),
        "Registro Atualizado");

    // Deleting an operator leaves its products and states.
    EXPECT_EQ(write("GetInsDelOperadoras", "D", kOperator, {{"1", "", "", "", ""}}),
              "Registro Atualizado");
    // The delete carried nothing but CONTROLE 1, so unlike the update it finds its row by that
    // number. TIM is the operator that remains.
    EXPECT_EQ(scalar_text("SELECT COUNT(*) FROM operadoras"), "1");
    EXPECT_EQ(scalar_text("SELECT COUNT(*) FROM operadoraprodutos"), "1");
    EXPECT_EQ(write("GetInsDelOperadoraEstados", "D", kState, {{"5", "", ""}}),
              "Registro Atualizado");
    EXPECT_EQ(scalar_text("SELECT COUNT(*) FROM operadoraestados"), "0");
}

// The steps build on each other: the row inserted under CONTROLE 3 is altered, then deleted, and
// the same full row is sent each time.
TEST_F(Recharge, SalesAreWrittenWholeAndCorrectedByControl) {
    const auto columns = sale_columns();
    auto row = sale("3", "2026-03-01", "OK");
    ASSERT_EQ(write("GetInsDelOperadoraVendas", "I", columns, {row}), "Registro Atualizado");
    // DATASIS was sent as 2026-03-01 10:00:00 and HORASIS as 1899-12-30 10:15:30. The expected
    // text shows that the first keeps its date and the second its time.
    EXPECT_EQ(scalar_text("SELECT CONCAT(DATASIS, ' ', HORASIS, ' ', PRECO) FROM operadoravendas"),
              "2026-03-01 10:15:30 20");
    const auto status_column = std::find_if(columns.begin(), columns.end(),
                                            [](const ColumnDef& c) { return c.name == "STATUS"; });
    // The iterator's distance from the start is the cell's index, because row and columns share
    // their positions. This relies on sale_columns() containing STATUS.
    row[static_cast<std::size_t>(status_column - columns.begin())] = "CANCELADA";
    ASSERT_EQ(write("GetInsDelOperadoraVendas", "A", columns, {row}), "Registro Atualizado");
    EXPECT_EQ(scalar_text("SELECT STATUS FROM operadoravendas WHERE CONTROLE = 3"), "CANCELADA");
    EXPECT_EQ(write("GetInsDelOperadoraVendas", "D", columns, {row}), "Registro Atualizado");
    EXPECT_EQ(scalar_text("SELECT COUNT(*) FROM operadoravendas"), "0");
}

TEST_F(Recharge, SearchesMatchPatternsAndNarrowSales) {
    // VIVO and VIVOX share a prefix, to tell an exact code from a pattern. NADA, with CONTROLE 0
    // and no kind, must stay out of the full list.
    sql().execute(
        "INSERT INTO operadoras (CONTROLE, CODIGOOPERADORA, NOMEOPERADORA, TIPOOPERADORA) VALUES "
        "(1, 'VIVO', 'Vivo', 'ONLINE'), (2, 'VIVOX', 'Vivo Empresas', 'ONLINE'), (3, 'TIM', "
        "'Tim', 'ONLINE'), (0, 'NADA', 'Nada', '')");
    // TIM is ONLINE itself but has a PIN product, which makes it the operator found through a
    // product.
    sql().execute(
        "INSERT INTO operadoraprodutos (CONTROLE, CODIGOOPERADORA, CODIGOPRODUTO, NOMEPRODUTO, "
        "MODELORECARGA) VALUES (1, 'VIVO', 'V20', 'Vivo 20', 'ONLINE'), (2, 'VIVOX', 'X50', 'Vivo "
        "X 50', 'ONLINE'), (3, 'TIM', 'T10', 'Tim 10', 'PIN')");
    sql().execute(
        "INSERT INTO operadoravendas (CONTROLE, CONTROLEPRODUTO, CODIGOOPERADORA, NOMEPRODUTO, "
        "STATUS, DATASIS) VALUES (1, 1, 'VIVO', 'Vivo 20', 'OK', '2026-03-01'), (2, 3, 'TIM', "
        "'Tim 10', 'OK', '2026-03-02'), (3, 1, 'VIVO', 'Vivo 20', 'ERRO', '2026-03-03'), (4, 2, "
        "'VIVOX', 'Vivo X 50', 'OK', '2026-03-04')");
    struct Case {
        std::string path, column;
        Strings values;
    };
    // An empty path segment leaves that filter out. %25 is an encoded percent sign, so VIVO%25
    // arrives as the pattern VIVO% and finds products 1 and 2, while plain VIVO finds 1. Both ends
    // of a period count: 2026-03-02 to 2026-03-03 gives sales 2 and 3. The values are compared in
    // order, so operators 3, 1, 2 also check the sorting: Tim, Vivo, Vivo Empresas.
    const Case cases[] = {
        {"GetOperadoraProdutos//VIVO%25//", "CONTROLE", {"1", "2"}},
        {"GetOperadoraProdutos//VIVO//", "CONTROLE", {"1"}},
        {"GetOperadoraProdutos////PIN", "CONTROLE", {"3"}},
        {"GetOperadoras///CONTROLE,NOMEOPERADORA", "CONTROLE", {"3", "1", "2"}},
        // An operator is of a model through its own kind or through a product of it.
        {"GetOperadoras//PIN/CONTROLE", "CONTROLE", {"3"}},
        {"GetOperadoraVendas/////2026-03-02///*", "CONTROLE", {"1", "2"}},
        {"GetOperadoraVendas////2026-03-02/2026-03-03///*", "CONTROLE", {"2", "3"}},
        {"GetOperadoraVendas//////OK//CONTROLE", "CONTROLE", {"1", "2", "4"}},
        {"GetOperadoraVendas/Vivo%25///////CONTROLE", "CONTROLE", {}},
        {"GetOperadoraVendas//Vivo%25//////CONTROLE", "CONTROLE", {"1", "3", "4"}},
        {"GetOperadoraVendas///////PIN/CONTROLE", "CONTROLE", {"2"}},
        {"GetOperadoraVendas///Vivo%2020/////CONTROLE", "CONTROLE", {"1", "3"}},
    };
    for (const auto& c : cases) EXPECT_EQ(column(query(c.path), c.column), c.values) << c.path;
    // Here PIN stands in the third segment, the place of the column list, and as it names no
    // column the answer must be an error.
    EXPECT_NE(get("GetOperadoras///PIN").body.find("\"error\""), std::string::npos);
}

}  // namespace
}  // namespace quorvi::test
