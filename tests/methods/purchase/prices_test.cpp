// Costs and sale prices per branch and the price parameters of entry items, through HTTP.
#include <gtest/gtest.h>

#include "purchase_fixture.h"

namespace quorvi::test {
namespace {

using dataset::DataType;

const std::vector<ColumnDef> kSalePrice = {{"ID", DataType::Int32},
                                           {"ID_PRODUTO", DataType::Int32},
                                           {"ID_FILIAL", DataType::Int32},
                                           {"TABELA", DataType::AnsiString, 5},
                                           {"MARGEM", DataType::Double},
                                           {"VLRVENDA", DataType::Double},
                                           {"VLRCOMISSAO", DataType::Double},
                                           {"PVANTERIOR", DataType::Double},
                                           {"DESCOMAX", DataType::Double},
                                           {"TEMDESCO", DataType::AnsiString, 5},
                                           {"DTALTERACAO", DataType::DateTime},
                                           {"DTVAL", DataType::DateTime},
                                           {"HASH_TRIPA", DataType::AnsiString, 64},
                                           {"HASH_INCREMENTO", DataType::Int32}};

// Builds one row in the order of kSalePrice, with fixed values for what the tests don't vary. An
// insert passes a blank ID; a delete needs nothing but the ID.
std::vector<std::string> sale_price(const std::string& id, const std::string& product,
                                    const std::string& branch, const std::string& table,
                                    const std::string& price) {
    // The blank after the change date is DTVAL, which the tests expect to find stored as
    // 1899-12-30.
    return {id, product, branch, table, "30", price, "2", "9.5", "10", "S", "2026-03-01 00:00:00",
            "", "H",     "4"};
}

// Also serves as the first seven columns of the GravaPreco row, so a column added here shifts the
// values posted there.
const std::vector<ColumnDef> kCost = {{"ID", DataType::Int32},
                                      {"ID_PRODUTO", DataType::Int32},
                                      {"ID_FILIAL", DataType::Int32},
                                      {"VLRCUSTO", DataType::Double},
                                      {"VLRCOMPRA", DataType::Double},
                                      {"VLRCUSTOMED", DataType::Double},
                                      {"DTALTERACAO", DataType::DateTime}};

using Prices = PurchaseFixture;

TEST_F(Prices, SalePricesKeepTheirProductAndBranch) {
    // Product 9 gets two tables in branch 1 and one in branch 2, so the filters below give
    // different counts.
    ASSERT_EQ(result_text(post(
                  "GravaPrecoVenda", "I", kSalePrice,
                  {sale_price("", "9", "1", "001", "12.5"), sale_price("", "9", "1", "002", "11"),
                   sale_price("", "9", "2", "001", "13")})),
              kUpdated);
    // The ID is read back because deleting rows, as the fixture does, doesn't restart an
    // auto-increment counter.
    const std::string first = scalar_text("SELECT MIN(ID) FROM kvtppv");
    // The client moved the row to branch 5 and product 8: only the price changes.
    EXPECT_EQ(result_text(post("GravaPrecoVenda", "A", kSalePrice,
                               {sale_price(first, "8", "5", "001", "14")})),
              kUpdated);
    // Product 8 and branch 5 were sent, yet the row still reads 9 and 1; only the price went from
    // 12.5 to 14.
    EXPECT_EQ(
        scalar_text("SELECT CONCAT_WS('/', ID_PRODUTO, ID_FILIAL, VLRVENDA, HASH_TRIPA, DTVAL) "
                    "FROM kvtppv WHERE ID = " +
                    first),
        "9/1/14/H/1899-12-30");

    struct Case {
        std::string path;
        std::size_t rows;
    };
    // The path holds ID, product, branch and table. Product 9 in branch 1 has tables 001 and 002,
    // hence 2; table 001 exists in branches 1 and 2, hence 2 again; the ID alone gives 1.
    const Case cases[] = {
        {"GetPrecoVenda/0/0/0//", 3},    {"GetPrecoVenda/0/9/1//", 2},
        {"GetPrecoVenda/0/9/0/001/", 2}, {"GetPrecoVenda/" + first + "/0/0//", 1},
        {"GetPrecoVenda/0/7/0//", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto ds = read(c.path);
        // Even a search that finds nothing answers with one dataset, and ds[0] below relies on it.
        ASSERT_EQ(ds.size(), 1u);
        EXPECT_EQ(ds[0].row_count(), c.rows);
    }

    EXPECT_EQ(
        result_text(post("GravaPrecoVenda", "D", kSalePrice, {sale_price(first, "", "", "", "")})),
        kUpdated);
    EXPECT_EQ(scalar_text("SELECT COUNT(*) FROM kvtppv"), "2");
}

TEST_F(Prices, ConsultaPrecoByIdOrByBranchAndProduct) {
    // IDs 6 and 7 run against their tables, 002 before 001, so the result shows whether rows are
    // sorted by table or merely by ID.
    sql().execute(
        "INSERT INTO kvtppv (ID, ID_PRODUTO, ID_FILIAL, TABELA, VLRVENDA) VALUES "
        "(5, 3, 7, '001', 1), (6, 9, 1, '002', 2), (7, 9, 1, '001', 3), (8, 9, 2, '001', 4)");
    auto ds = read("GetConsultaPreco/5/0/0/");
    ASSERT_EQ(ds[0].row_count(), 1u);
    EXPECT_EQ(ds[0].row(0).original()[0].as_int64(), 5);
    EXPECT_EQ(ds[0].columns.size(), 11u);

    // Here the branch comes before the product, the reverse of GetPrecoVenda: this is branch 1,
    // product 9. Row 8 belongs to branch 2 and stays out.
    ds = read("GetConsultaPreco/0/1/9/");
    ASSERT_EQ(ds[0].row_count(), 2u);
    EXPECT_EQ(ds[0].row(0).original()[3].text(), "001");
    EXPECT_EQ(ds[0].row(1).original()[3].text(), "002");

    // Without an ID the branch is required: a product alone is refused, and the error names the
    // parameter.
    const std::string refused = body("GetConsultaPreco/0/0/9/");
    EXPECT_NE(refused.find("\"error\""), std::string::npos) << refused;
    EXPECT_NE(refused.find("idEmpresa"), std::string::npos) << refused;
}

TEST_F(Prices, CostRowsAndTheCostTableSalePrice) {
    ASSERT_EQ(result_text(post("GravaPrecoCusto", "I", kCost,
                               {{"", "9", "1", "4.5", "4", "4.25", "2026-03-01 00:00:00"},
                                {"", "9", "2", "5", "5", "5", "2026-03-01 00:00:00"}})),
              kUpdated);
    const std::string first = scalar_text("SELECT MIN(ID) FROM kvtppc");
    // Product 1 is sent for a row of product 9 and is ignored, while the costs and the date are
    // taken over.
    ASSERT_EQ(result_text(post("GravaPrecoCusto", "A", kCost,
                               {{first, "1", "1", "6", "5.5", "5.75", "2026-03-02 00:00:00"}})),
              kUpdated);
    EXPECT_EQ(
        scalar_text("SELECT CONCAT_WS('/', ID_PRODUTO, VLRCUSTO, VLRCUSTOMED, DTALTERACAO) FROM "
                    "kvtppc WHERE ID = " +
                    first),
        "9/6/5.75/2026-03-02");

    // GravaPreco takes costs and sale price in one row: the seven cost columns followed by seven
    // of the sale price, which end up together in kvtppc.
    std::vector<ColumnDef> both = kCost;
    for (const ColumnDef& c : std::vector<ColumnDef>{{"TABELA", DataType::AnsiString, 5},
                                                     {"MARGEM", DataType::Double},
                                                     {"VLRVENDA", DataType::Double},
                                                     {"VLRCOMISSAO", DataType::Double},
                                                     {"PVANTERIOR", DataType::Double},
                                                     {"DESCOMAX", DataType::Double},
                                                     {"TEMDESCO", DataType::AnsiString, 5}})
        both.push_back(c);
    // After the date come table 003, margin 50, price 1.5, commission 0, previous price 1.4,
    // discount 5 and N, in the order the columns were appended.
    ASSERT_EQ(result_text(post("GravaPreco", "I", both,
                               {{"", "4", "3", "1", "1", "1", "2026-03-01 00:00:00", "003", "50",
                                 "1.5", "0", "1.4", "5", "N"}})),
              kUpdated);
    EXPECT_EQ(scalar_text("SELECT CONCAT_WS('/', TABELA, VLRVENDA, TEMDESCO) FROM kvtppc WHERE "
                          "ID_PRODUTO = 4"),
              "003/1.5/N");
    EXPECT_EQ(scalar_text("SELECT COUNT(*) FROM produto"), "0")
        << "the product itself is untouched";

    struct Case {
        std::string path;
        std::size_t rows;
    };
    // The table now holds 9 in branch 1, 9 in branch 2 and 4 in branch 3. The last case joins the
    // ID of a product 9 row with product 4: the filters must hold together, so nothing matches.
    const Case cases[] = {{"GetPrecoCusto/0/0/0/", 3},
                          {"GetPrecoCusto/0/9/0/", 2},
                          {"GetPrecoCusto/0/9/2/", 1},
                          {"GetPrecoCusto/" + first + "/4/0/", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(read(c.path)[0].row_count(), c.rows);
    }
}

TEST_F(Prices, ParametersOfAnEntryItemNameTheirTable) {
    sql().execute("INSERT INTO kvttab (TABELA, NOME) VALUES ('001', 'VAREJO')");
    // Table 009 has no name in kvttab. Rows 1 and 2 have their branches in the opposite order to
    // their IDs, which makes the sorting visible, and row 3 belongs to another item.
    sql().execute(
        "INSERT INTO kvtecp (ID, ID_LOJA, ID_ENTRADA, ID_ITEM, TABELA, MARGEM, VLRVENDA) VALUES "
        "(1, 2, 10, 1, '001', 30, 13), (2, 1, 10, 1, '009', 20, 12), (3, 1, 10, 2, '001', 1, 1)");
    // The path holds ID, entry and item; item 1 of entry 10 has two rows, one per branch.
    auto ds = read("GetParametroPreco/0/10/1/");
    ASSERT_EQ(ds[0].row_count(), 2u);
    EXPECT_EQ(ds[0].row(0).original()[0].as_int64(), 2) << "ordered by branch";
    // Column 5 is the name looked up in kvttab; an inner join would have dropped this row.
    EXPECT_TRUE(ds[0].row(0).original()[5].is_null()) << "a table without a name still comes";
    EXPECT_EQ(ds[0].row(1).original()[5].text(), "VAREJO");
    EXPECT_EQ(read("GetParametroPreco/3/0/0/")[0].row_count(), 1u);
}

}  // namespace
}  // namespace quorvi::test
