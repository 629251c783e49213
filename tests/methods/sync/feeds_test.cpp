// The synchronisation feeds through HTTP: every feed answers, and each row choice selects
// exactly its rows from rows placed on both sides of it.
#include <gtest/gtest.h>

#include <algorithm>

#include "method_test.h"

namespace quorvi::test {
namespace {

// Empties the tables the feeds read and turns a feed's answer into a plain list of one column's
// values, so a test can state its expectation as a list of keys.
class Feeds : public MethodTest {
  protected:
    // The first test expects zero rows from the feeds it calls, so a table read by a new feed has
    // to join this list or leftovers will break it.
    void SetUp() override {
        MethodTest::SetUp();
        for (const char* t : {"cliente",
                              "produto",
                              "kvtppv",
                              "kvtppc",
                              "estoque",
                              "controlados",
                              "grupo",
                              "subgrupo",
                              "kvtgpa",
                              "unidade",
                              "produto_promocao",
                              "promocao_scanntech",
                              "prescritor",
                              "usu",
                              "vendedor",
                              "receber",
                              "cartao",
                              "prazo",
                              "convenios",
                              "comissao_classe"})
            sql().execute(std::string("DELETE FROM ") + t);
    }

    // The values of `key` in the rows the feed at `path` answers, sorted unless `in_order`.
    std::vector<std::string> keys(const std::string& path, const std::string& key,
                                  bool in_order = false) {
        auto values = column(query(path), key);
        // Row order is left out of the comparison unless a test asks for it. Values are text, so
        // "10" would sort before "9", and duplicates stay, which matters where a feed repeats a
        // row.
        if (!in_order) std::sort(values.begin(), values.end());
        return values;
    }
};

using Keys = std::vector<std::string>;

// A request, the column to read from its answer, and the values that must come back. The expected
// list has to be written in text order, since keys() sorts only the received values.
struct Case {
    std::string path;
    std::string key;
    Keys expected;
};

// Every feed runs its statement against the real tables: a column or table the database does
// not have fails here, not on a terminal.
TEST_F(Feeds, EveryFeedAnswersOneDatasetOnEmptyTables) {
    int feeds = 0;
    // Walking the registry covers a newly registered feed without a new case here. The exclusion
    // compares the whole name, so GetImpReceberAut is still called.
    for (const std::string& name : registry_.names()) {
        if (name.rfind("GetImp", 0) != 0 || name == "GetImpReceber") continue;
        ++feeds;
        std::string path = name + "/";
        // Builds a valid path from the declared parameters: 1 for an integer, a date for a date
        // and time, S for the rest. With empty tables the values select nothing; they only have to
        // be accepted.
        for (const auto& p : registry_.find(name)->params) {
            path += p.type == module::ParamType::Integer    ? "1/"
                    : p.type == module::ParamType::DateTime ? "2026-03-10/"
                                                            : "S/";
        }
        const auto ds = query(path);
        // Columns without rows show that the statement ran and described its result, which an
        // empty answer alone would not.
        EXPECT_GT(ds.columns.size(), 0u) << path;
        EXPECT_EQ(ds.row_count(), 0u) << path;
    }
    // Guards the loop itself: if the names stopped matching, it would pass without calling
    // anything. Adding or removing a feed means changing this number.
    EXPECT_EQ(feeds, 62);
    // Published with its parameters, answered without a list.
    EXPECT_EQ(get("GetImpReceber/S/2026-03-01/2026-03-31/").body, R"({"result":[null]})");
}

TEST_F(Feeds, CustomersByKeyDateRangeChangeAndFlag) {
    // Customer 2 was changed one second before the moment used below and dated one day before the
    // range. Person 3 fits the dates and both flags but has CLIENTE 'N', so only the customer
    // condition can keep it out.
    sql().execute(
        "INSERT INTO cliente (CODICLI, NOME, CLIENTE, DATA_ALTER, DTHR_ALTERACAO, ATUALIZADO, "
        "ENVIA_FV) VALUES "
        "(1, 'A', 'S', '2026-03-10', '2026-03-10 10:00:00', 'S', 'N'),"
        "(2, 'B', 'S', '2026-03-09', '2026-03-10 09:59:59', 'N', 'S'),"
        "(3, 'C', 'N', '2026-03-10', '2026-03-11 08:00:00', 'S', 'S'),"
        "(4, 'D', 'S', '2026-03-12', '2026-03-12 00:00:00', 'N', NULL)");
    // Both 0 and -1 mean no key here, and the dates then decide. GetImpClienteTodos takes the rows
    // with ATUALIZADO 'S' that are customers, while GetImpClienteFV goes by ENVIA_FV alone and so
    // does return person 3.
    const std::vector<Case> cases = {
        // The range takes both ends, whatever time of day the client sends with them.
        {"GetImpCliente/0/2026-03-10/2026-03-12/", "CODICLI", {"1", "4"}},
        {"GetImpCliente/-1/2026-03-10%2023:59:59/2026-03-12%2000:00:00/", "CODICLI", {"1", "4"}},
        // A key wins over the dates, but never brings a person who is not a customer.
        {"GetImpCliente/2/2020-01-01/2020-01-02/", "CODICLI", {"2"}},
        {"GetImpCliente/3/2026-03-01/2026-03-31/", "CODICLI", {}},
        // The moment of the last call is included.
        {"GetImpClienteAut/2026-03-10%2010:00:00/", "CODICLI", {"1", "4"}},
        {"GetImpClienteTodos/", "CODICLI", {"1"}},
        {"GetImpClienteFV/", "CODICLI", {"2", "3"}},
    };
    for (const auto& c : cases) EXPECT_EQ(keys(c.path, c.key), c.expected) << c.path;
}

TEST_F(Feeds, ProductsStockAndPricesByBranchKeyDatesChangeAndFlag) {
    // Each product fails something different: 8 is inactive and older, 7 is active and recent but
    // has no price and is not flagged for the app. Only 9 passes every condition.
    sql().execute(
        "INSERT INTO produto (ID, CODI, DESCRICAO, CSOSN, SITUACAO, ENVIA_FV, DTALTERACAO, "
        "DTHR_ALTERACAO, ATUALIZADO, ID_CATEGORIA, COD_PROMOCAO_SCANNT) VALUES "
        "(1, 9, 'SABAO', '102', 'A', 'S', '2026-03-10', '2026-03-10 10:00:00', 'S', 4, 'P9'),"
        "(2, 8, 'VELHO', '102', 'I', 'S', '2026-03-01', '2026-03-01 10:00:00', 'N', 4, NULL),"
        "(3, 7, 'SEM PRECO', '102', 'A', 'N', '2026-03-10', '2026-03-10 10:00:00', 'S', 4, NULL)");
    // Product 9 has three prices that must not be mixed up: 5 in branch 1, 7 in branch 2, and 8 in
    // table 002 of branch 1. The last was changed an hour earlier than the others, so a feed by
    // moment drops it while a feed by day keeps it.
    sql().execute(
        "INSERT INTO kvtppv (ID, ID_PRODUTO, ID_FILIAL, TABELA, VLRVENDA, VLR_MINIMO, "
        "DTALTERACAO, DTHR_ALTERACAO, ATUALIZADO) VALUES "
        "(1, 9, 1, '001', 5, 4, '2026-03-10', '2026-03-10 10:00:00', 'S'),"
        "(2, 8, 1, '001', 6, 4, '2026-03-01', '2026-03-01 10:00:00', 'N'),"
        "(3, 9, 2, '001', 7, 4, '2026-03-10', '2026-03-10 10:00:00', 'S'),"
        "(4, 9, 1, '002', 8, 4, '2026-03-10', '2026-03-10 09:00:00', 'N')");
    // Costs follow the same pattern: a recent and an old one in branch 1, and a recent one in
    // branch 2.
    sql().execute(
        "INSERT INTO kvtppc (ID, ID_PRODUTO, ID_FILIAL, VLRCUSTO, DTALTERACAO, DTHR_ALTERACAO, "
        "ATUALIZADO) VALUES (1, 9, 1, 2, '2026-03-10', '2026-03-10 10:00:00', 'S'),"
        "(2, 8, 1, 2, '2026-03-01', '2026-03-01 10:00:00', 'N'),"
        "(3, 9, 2, 2, '2026-03-10', '2026-03-10 10:00:00', 'S')");
    // Product 9 lies in two locations of branch 1, which later doubles its lot. The 11 in branch 3
    // differs from the other quantities so that the app's stock figure can be traced to its row.
    sql().execute(
        "INSERT INTO estoque (ID_PRODUTO, ID_CODFIL, ID_CODLOC, QNTPRD, DATA_ESTOQUE, "
        "DTHR_ALTERACAO, ATUALIZADO) VALUES "
        "(9, 1, 1, 3, '2026-03-10', '2026-03-10 10:00:00', 'S'),"
        "(9, 1, 2, 1, '2026-03-10', '2026-03-10 10:00:00', 'S'),"
        "(8, 1, 1, 4, '2026-03-01', '2026-03-01 10:00:00', 'N'),"
        "(9, 2, 1, 5, '2026-03-10', '2026-03-10 10:00:00', 'S'),"
        "(9, 3, 1, 11, '2026-03-10', '2026-03-10 10:00:00', 'N')");
    // One lot for each combination needed: L1 recent in branch 1, L2 old in branch 1, L3 recent in
    // branch 2.
    sql().execute(
        "INSERT INTO controlados (CODFIL, CODPRD, CODLOC, LOTEME, SALDOP, DTHR_ALTERACAO, "
        "ATUALIZADO) VALUES (1, 9, 1, 'L1', 2, '2026-03-10 10:00:00', 'S'),"
        "(1, 8, 1, 'L2', 2, '2026-03-01 10:00:00', 'N'),"
        "(2, 9, 1, 'L3', 2, '2026-03-10 10:00:00', 'S')");
    // This is the exact change time of the recent rows, so a comparison that left out the moment
    // itself would return nothing. The space is percent-encoded because the value is part of the
    // path.
    const std::string since = "2026-03-10%2010:00:00/";
    // After the branch, 0 selects by date, -1 takes the whole branch and ignores the dates, and
    // another number selects that product whatever its date. So -1 means something else here than
    // in the customer feed. The lot feeds by change and by flag return L1 once, unlike the dated
    // ones, which repeat it for both locations.
    const std::vector<Case> cases = {
        // Products with their price of table 001 in the branch; 7 has none, 8 changed earlier.
        {"GetImpProduto/1/0/2026-03-10/2026-03-10/", "CODI", {"9"}},
        {"GetImpProduto/1/-1/2026-03-10/2026-03-10/", "CODI", {"8", "9"}},
        {"GetImpProduto/1/8/2026-03-10/2026-03-10/", "CODI", {"8"}},
        {"GetImpProduto/2/-1/2026-03-10/2026-03-10/", "CODI", {"9"}},
        {"GetImpProdutoAut/1/" + since, "CODI", {"9"}},
        {"GetImpProdutoGeral/1/", "CODI", {"8", "9"}},
        {"GetImpProdutoTodos/1/", "CODI", {"9"}},
        // The app's products: flagged for it and active, with or without a price.
        {"GetImpProdutoFV/", "CODI", {"9"}},
        {"GetImpPrdFV/", "CODI", {"9"}},
        // Stock of a branch, by product, by the balance's date, changed or flagged.
        {"GetImpEstoque/1/0/2026-03-10/2026-03-10/", "ID_CODLOC", {"1", "2"}},
        {"GetImpEstoque/1/-1/2026-03-10/2026-03-10/", "ID_PRODUTO", {"8", "9", "9"}},
        {"GetImpEstoque/1/8/2026-03-10/2026-03-10/", "ID_PRODUTO", {"8"}},
        {"GetImpEstoqueAut/1/" + since, "ID_PRODUTO", {"9", "9"}},
        {"GetImpEstoqueGeral/2/", "ID_PRODUTO", {"9"}},
        {"GetImpEstoqueTodos/1/", "ID_CODLOC", {"1", "2"}},
        // A lot comes once for every stock location of its product and branch.
        {"GetImpEstoqueCont/1/0/2026-03-10/2026-03-10/", "LOTEME", {"L1", "L1"}},
        {"GetImpEstoqueCont/1/-1/2026-03-10/2026-03-10/", "LOTEME", {"L1", "L1", "L2"}},
        {"GetImpEstoqueContGeral/2/", "LOTEME", {"L3"}},
        {"GetImpEstoqueContAut/1/" + since, "LOTEME", {"L1"}},
        {"GetImpEstoqueContTodos/1/", "LOTEME", {"L1"}},
        // Prices of a branch; the app's copies take every branch.
        {"GetImpPPV/1/0/2026-03-10/2026-03-10/", "ID", {"1", "4"}},
        {"GetImpPPV/1/9/2020-01-01/2020-01-01/", "ID", {"1", "4"}},
        {"GetImpPPVAut/1/" + since, "ID", {"1"}},
        {"GetImpPPVGeral/2/", "ID", {"3"}},
        {"GetImpPPVTodos/1/", "ID", {"1"}},
        {"GetImpPPV_FV/", "ID", {"1", "2", "3", "4"}},
        {"GetImpPPC/1/0/2026-03-10/2026-03-10/", "ID", {"1"}},
        {"GetImpPPCAut/2/" + since, "ID", {"3"}},
        {"GetImpPPCGeral/1/", "ID", {"1", "2"}},
        {"GetImpPPCTodos/1/", "ID", {"1"}},
        {"GetImpPPC_FV/", "ID", {"1", "2", "3"}},
    };
    for (const auto& c : cases) EXPECT_EQ(keys(c.path, c.key), c.expected) << c.path;

    // The full copy comes in the products' order.
    EXPECT_EQ(keys("GetImpProdutoGeral/1/", "CODI", true), (Keys{"9", "8"}));
    // Product 9 had ID 1 and came before product 8 with ID 2. Moving it to ID 5 reverses the
    // order, which proves that the feed sorts by ID and not by CODI.
    sql().execute("UPDATE produto SET ID = 5 WHERE CODI = 9");
    EXPECT_EQ(keys("GetImpProdutoGeral/1/", "CODI", true), (Keys{"8", "9"}));

    // Asking for product 9 in branch 1 must give the price 5 of table 001, not the 8 of table 002
    // or the 7 of branch 2.
    const auto priced = query("GetImpProduto/1/9/2026-03-10/2026-03-10/");
    ASSERT_EQ(priced.columns.size(), 75u);
    // The index counts from zero, so this is the 73rd column. A column added before it shifts the
    // position and fails here.
    EXPECT_EQ(priced.columns[72].name, "ID_CATEGORIA");
    EXPECT_EQ(column(priced, "VLRVENDA"), Keys{"5"});
    EXPECT_EQ(column(priced, "COD_PROMOCAO_SCANNT"), Keys{"P9"});
    // The feed by flag has one column fewer than the one above; the two layouts have to be kept
    // apart when either is changed.
    EXPECT_EQ(query("GetImpProdutoTodos/1/").columns.size(), 74u);

    // The app reads prices of branch 1 and stock of branch 3, location 1; none is 0.
    const auto app = query("GetImpPrdFV/");
    EXPECT_FALSE(app.column_index("CSOSN").has_value());
    // The two price columns come from tables 001 and 002 of branch 1, hence 5 and 8.
    EXPECT_EQ(column(app, "VALOR_VENDA01"), Keys{"5"});
    EXPECT_EQ(column(app, "VALOR_VENDA02"), Keys{"8"});
    EXPECT_EQ(column(app, "ESTOQUE"), Keys{"11"});
    // Product 8 was flagged for the app and held back only by its status. Made active and stripped
    // of its price, it must appear with 0 and not vanish, as it would with an inner join on
    // prices.
    sql().execute("UPDATE produto SET SITUACAO = 'A' WHERE CODI = 8");
    sql().execute("DELETE FROM kvtppv WHERE ID_PRODUTO = 8");
    EXPECT_EQ(keys("GetImpPrdFV/", "VALOR_VENDA01"), (Keys{"0", "5"}));

    // The app's copy of the prices leaves out the minimum price that the full copy of a branch
    // includes.
    EXPECT_FALSE(query("GetImpPPV_FV/").column_index("VLR_MINIMO").has_value());
    EXPECT_TRUE(query("GetImpPPVGeral/1/").column_index("VLR_MINIMO").has_value());
}

// A range that ends on the last day a date holds takes every row from its first day on, that
// last day included; a range ending the day before still stops there.
TEST_F(Feeds, ARangeToTheLastDayTakesEveryRowFromItsFirstDay) {
    // Per table: changed the day before the range, on its first day, on the last day of all.
    sql().execute(
        "INSERT INTO cliente (CODICLI, NOME, CLIENTE, DATA_ALTER) VALUES "
        "(1, 'A', 'S', '2026-03-09'), (2, 'B', 'S', '2026-03-10'), (3, 'C', 'S', '9999-12-31')");
    sql().execute(
        "INSERT INTO convenios (CODCONV, CODCLI, DATA_ALTER) VALUES "
        "(1, 5, '2026-03-09'), (2, 5, '2026-03-10'), (3, 5, '9999-12-31')");
    sql().execute(
        "INSERT INTO comissao_classe (ID, ID_CLIENTE, DATA_ALTER) VALUES "
        "(1, 5, '2026-03-09'), (2, 5, '2026-03-10'), (3, 5, '9999-12-31')");
    // Products, prices, costs and stock reuse the codes 7, 8 and 9 for the day before, the first
    // day and the last day, so the expected lists read alike for all of them.
    sql().execute(
        "INSERT INTO produto (ID, CODI, DESCRICAO, DTALTERACAO) VALUES "
        "(1, 7, 'A', '2026-03-09'), (2, 8, 'B', '2026-03-10'), (3, 9, 'C', '9999-12-31')");
    // The prices also serve the product feed, which returns only products with a price of table
    // 001 in the branch. Without these rows its case would be empty.
    sql().execute(
        "INSERT INTO kvtppv (ID, ID_PRODUTO, ID_FILIAL, TABELA, DTALTERACAO) VALUES "
        "(1, 7, 1, '001', '2026-03-09'), (2, 8, 1, '001', '2026-03-10'), "
        "(3, 9, 1, '001', '9999-12-31')");
    sql().execute(
        "INSERT INTO kvtppc (ID, ID_PRODUTO, ID_FILIAL, DTALTERACAO) VALUES "
        "(1, 7, 1, '2026-03-09'), (2, 8, 1, '2026-03-10'), (3, 9, 1, '9999-12-31')");
    sql().execute(
        "INSERT INTO estoque (ID_PRODUTO, ID_CODFIL, ID_CODLOC, DATA_ESTOQUE) VALUES "
        "(7, 1, 1, '2026-03-09'), (8, 1, 1, '2026-03-10'), (9, 1, 1, '9999-12-31')");
    // The lots are given no date of their own. Their feed has to find the date in the stock row of
    // the same product and branch.
    sql().execute(
        "INSERT INTO controlados (CODFIL, CODPRD, CODLOC, LOTEME) VALUES "
        "(1, 7, 1, 'L7'), (1, 8, 1, 'L8'), (1, 9, 1, 'L9')");
    // This table is selected by a moment, not a date, so the rows stand on the edges: the last
    // second before the range, its first second, and the last second of the last day.
    sql().execute(
        "INSERT INTO promocao_scanntech (ID, CODIGO, DTHR_ALTERACAO) VALUES "
        "(1, 'A', '2026-03-09 23:59:59'), (2, 'B', '2026-03-10 00:00:00'), "
        "(3, 'C', '9999-12-31 23:59:59')");
    // A feed and the keys it must return for two ranges that start on the same day and end one day
    // apart.
    struct RangeCase {
        std::string feed;  // up to its dates
        std::string key;
        Keys to_the_last_day, to_the_day_before;
    };
    // Each path stops right before its two dates. The 0 in the key's place makes the dates decide;
    // the promotion feed has no key.
    const RangeCase cases[] = {
        {"GetImpCliente/0/", "CODICLI", {"2", "3"}, {"2"}},
        {"GetImpConvenio/0/", "CODCONV", {"2", "3"}, {"2"}},
        {"GetImpDesconto/0/", "ID", {"2", "3"}, {"2"}},
        {"GetImpEstoque/1/0/", "ID_PRODUTO", {"8", "9"}, {"8"}},
        {"GetImpEstoqueCont/1/0/", "LOTEME", {"L8", "L9"}, {"L8"}},
        {"GetImpPPC/1/0/", "ID", {"2", "3"}, {"2"}},
        {"GetImpPPV/1/0/", "ID", {"2", "3"}, {"2"}},
        {"GetImpProduto/1/0/", "CODI", {"8", "9"}, {"8"}},
        {"GetImpProdutoPromocaoSCANNT/", "ID", {"2", "3"}, {"2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.feed);
        // Plain dates first, then the same range with times. The start at 08:00 must still take a
        // row stamped at midnight of that day, so the time has to be cut off before comparing.
        EXPECT_EQ(keys(c.feed + "2026-03-10/9999-12-31/", c.key), c.to_the_last_day);
        EXPECT_EQ(keys(c.feed + "2026-03-10%2008:00:00/9999-12-31%2023:59:59/", c.key),
                  c.to_the_last_day);
        // Ending one day earlier must lose exactly the last row, which rules out a fix that simply
        // drops the upper limit for late dates.
        EXPECT_EQ(keys(c.feed + "2026-03-10/9999-12-30/", c.key), c.to_the_day_before);
    }
}

TEST_F(Feeds, SmallerFamiliesKeepTheirChoicesAndOrder) {
    // G2 was changed one second before the moment used below, so only G1 counts as changed.
    sql().execute(
        "INSERT INTO grupo (CODI, DESCRICAO, DTHR_ALTERACAO, ATUALIZADO) VALUES "
        "(1, 'G1', '2026-03-10 10:00:00', 'S'), (2, 'G2', '2026-03-10 09:59:59', 'N')");
    // Inserted out of order on purpose: a feed that returned rows as stored would give S21 first.
    sql().execute(
        "INSERT INTO subgrupo (CODGRUPO, CODSUBGP, DESCRICA, DTHR_ALTERACAO) VALUES "
        "(2, 1, 'S21', '2026-03-10 10:00:00'), (1, 2, 'S12', '2026-03-10 10:00:00'),"
        "(1, 1, 'S11', '2026-03-01 10:00:00')");
    // Branch and group differ in these rows. Argument 2 read as a branch gives 1 and 3, but read
    // as a group it would give only 3.
    sql().execute(
        "INSERT INTO kvtgpa (GPAID, GPAID_GRUPO, GPAID_FILIAL, DTHR_ALTERACAO) VALUES "
        "(1, 1, 2, '2026-03-10 10:00:00'), (2, 1, 1, '2026-03-10 10:00:00'),"
        "(3, 2, 2, '2026-03-01 10:00:00')");
    sql().execute(
        "INSERT INTO unidade (ID, CODIPROD, ID_PRODUTO, UNIDADE) VALUES (1, 9, 9, 'CX'),"
        "(2, 8, 8, 'UN')");
    sql().execute(
        "INSERT INTO produto_promocao (ID, ID_FILIAL, ID_PRODUTO) VALUES (1, 1, 9), (2, 2, 8)");
    // Half an hour apart across midnight: a range of the single day 2026-03-10 must include 23:30
    // and leave out 00:00 of the next day.
    sql().execute(
        "INSERT INTO promocao_scanntech (ID, CODIGO, DTHR_ALTERACAO) VALUES "
        "(1, 'A', '2026-03-10 23:30:00'), (2, 'B', '2026-03-11 00:00:00')");
    // Change time and flag point to different rows, so the feed by change returns 1 and the feed
    // by flag returns 2; neither can pass by using the other's condition.
    sql().execute(
        "INSERT INTO prescritor (CODIGO, NOMEPR, DTHR_ALTERACAO, ATUALIZADO) VALUES "
        "(1, 'P1', '2026-03-10 10:00:00', 'N'), (2, 'P2', '2026-01-01 10:00:00', 'S')");
    sql().execute(
        "INSERT INTO receber (CONTROLE, CODCLI, DTHR_ALTERACAO) VALUES "
        "(1, 5, '2026-03-10 10:00:00'), (2, 5, '2026-03-09 10:00:00')");
    // The two date columns are crossed: row 1 is recent only by DTHR_ALTERACAO, row 2 only by
    // DATA_ALTER. The range feed must therefore return 2 and the feed by moment 1.
    sql().execute(
        "INSERT INTO convenios (CODCONV, CODCLI, DATA_ALTER, DTHR_ALTERACAO, ATUALIZADO) VALUES "
        "(1, 5, '2026-01-01', '2026-03-10 10:00:00', 'S'), (2, 6, '2026-03-10', "
        "'2026-03-01 10:00:00', 'N')");
    // Crossed like the agreements above, but here the flag is on row 2, so the feeds by moment and
    // by flag also give different rows.
    sql().execute(
        "INSERT INTO comissao_classe (ID, ID_CLIENTE, DATA_ALTER, DTHR_ALTERACAO, ATUALIZADO) "
        "VALUES (1, 5, '2026-01-01', '2026-03-10 10:00:00', 'N'), (2, 6, '2026-03-10', "
        "'2026-03-01 10:00:00', 'S')");
    const std::string since = "2026-03-10%2010:00:00/";
    // For units and promotions a key that is 0 or negative takes every row, as -5 shows. For
    // GetImpConvenio and GetImpDesconto the key is the customer's code, not the row's own: 5 finds
    // agreement 1 despite dates in 2030, and -1 leaves the choice to the dates.
    const std::vector<Case> cases = {
        {"GetImpGrupo/", "CODI", {"1", "2"}},
        {"GetImpGrupoAut/" + since, "CODI", {"1"}},
        {"GetImpGrupoTodos/", "CODI", {"1"}},
        // The group parameters' only argument is a branch.
        {"GetImpGrupoPar/2/", "GPAID", {"1", "3"}},
        {"GetImpGrupoParAut/2/" + since, "GPAID", {"1"}},
        {"GetImpProdutoUnidade/9/", "ID", {"1"}},
        {"GetImpProdutoUnidade/0/", "ID", {"1", "2"}},
        {"GetImpProdutoPromocao/8/", "ID", {"2"}},
        {"GetImpProdutoPromocao/-5/", "ID", {"1", "2"}},
        {"GetImpProdutoPromocaoGeral/", "ID_FILIAL", {"1", "2"}},
        // The plain ticket-promotion feed takes the whole days of its range of changes.
        {"GetImpProdutoPromocaoSCANNT/2026-03-10/2026-03-10/", "ID", {"1"}},
        {"GetImpProdutoPromocaoSCANNTAut/2026-03-10%2023:30:01/", "ID", {"2"}},
        {"GetImpProdutoPromocaoSCANNTGeral/", "ID", {"1", "2"}},
        // Dates taken and not used.
        {"GetImpPrescritor/2030-01-01/2030-01-01/", "CODIGO", {"1", "2"}},
        {"GetImpPrescritorAut/" + since, "CODIGO", {"1"}},
        {"GetImpPrescritorTodos/", "CODIGO", {"2"}},
        {"GetImpReceberAut/N/" + since, "CONTROLE", {"1"}},
        {"GetImpConvenio/5/2030-01-01/2030-01-01/", "CODCONV", {"1"}},
        {"GetImpConvenio/0/2026-03-10/2026-03-10/", "CODCONV", {"2"}},
        {"GetImpConvenioAut/" + since, "CODCONV", {"1"}},
        {"GetImpConvenioTodos/", "CODCONV", {"1"}},
        {"GetImpDesconto/6/2030-01-01/2030-01-01/", "ID", {"2"}},
        {"GetImpDesconto/-1/2026-01-01/2026-01-01/", "ID", {"1"}},
        {"GetImpDescontoAut/" + since, "ID", {"1"}},
        {"GetImpDescontoTodos/", "ID", {"2"}},
    };
    for (const auto& c : cases) EXPECT_EQ(keys(c.path, c.key), c.expected) << c.path;

    // Subgroups come by group, then subgroup.
    EXPECT_EQ(keys("GetImpSubGrupo/", "DESCRICA", true), (Keys{"S11", "S12", "S21"}));
    // The order must hold for the changed rows too. S11 is older than the moment and drops out,
    // leaving group 1 before group 2.
    EXPECT_EQ(keys("GetImpSubGrupoAut/" + since, "DESCRICA", true), (Keys{"S12", "S21"}));
}

}  // namespace
}  // namespace quorvi::test
