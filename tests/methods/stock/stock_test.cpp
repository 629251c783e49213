// Stock balances, counts, lots, locations and shortages through HTTP.
#include <gtest/gtest.h>

#include "method_test.h"

namespace quorvi::test {
namespace {

using dataset::DataType;

// Every test gets emptied tables and then inserts its own rows, which is what lets checks such as
// an unfiltered COUNT(*) or a SELECT without WHERE expect exact values.
class Stock : public MethodTest {
  protected:
    // The base SetUp runs before the first use of sql(). A table that a new test fills or counts
    // must be added to this list, or rows left by an earlier test will show up in its results.
    void SetUp() override {
        MethodTest::SetUp();
        for (const char* t : {"estoque", "controlados", "ajuste_estoque", "inventar", "lotes",
                              "cadloc", "filial", "produto", "usu", "faltas", "os_cabecalho",
                              "os_detalhe", "venda", "vendasprod", "entrada", "entrprod", "tipnf"})
            sql().execute(std::string("DELETE FROM ") + t);
    }
};

// Reads one balance as a plain number through QtdEstoque, then whole rows through GetEstoque,
// where 0 in the branch or location place means no restriction on it.
TEST_F(Stock, BalancesAreReadPerBranchAndLocation) {
    sql().execute("INSERT INTO filial (CODFIL, NMEFANT) VALUES (1, 'CENTRO'), (2, 'BAIRRO')");
    sql().execute("INSERT INTO cadloc (CODLOC, DSCLOC) VALUES (1, 'LOJA'), (2, 'DEPOSITO')");
    sql().execute("INSERT INTO produto (CODI, DESCRICAO) VALUES (9, 'SABAO')");
    // Branch 3 has stock but no row in filial, and product 8 shares branch 1 and location 2 with
    // product 9, so a missing join or product filter changes the results below.
    sql().execute(
        "INSERT INTO estoque (ID_PRODUTO, ID_CODFIL, ID_CODLOC, QNTPRD) VALUES (9, 1, 1, 3), "
        "(9, 1, 2, 4.5), (9, 2, 2, 6), (9, 3, 2, 7), (8, 1, 2, 1)");
    // Only two order lines may count as reserved: 2 from order 1 and 1 from order 3, whose
    // CANCELADO is NULL and not 'N'. The 50 belongs to an order of status 6 and the 40 is a
    // cancelled line, so ReservaOS must be 2 + 1 = 3.
    sql().execute("INSERT INTO os_cabecalho (ID, ID_STATUS) VALUES (1, 1), (2, 6), (3, 2)");
    sql().execute(
        "INSERT INTO os_detalhe (ID, ID_CABECALHO, ID_PRODUTO, QTD_TOT, CANCELADO) VALUES "
        "(1, 1, 9, 2, 'N'), (2, 2, 9, 50, 'N'), (3, 3, 9, 1, NULL), (4, 3, 9, 40, 'S')");

    // The path is branch, location, product. Location 5 has no balance row, and the answer is then
    // 0, not null or an empty list.
    EXPECT_EQ(body("QtdEstoque/1/2/9/"), R"({"result":[4.5]})");
    EXPECT_EQ(body("QtdEstoque/1/5/9/"), R"({"result":[0]})");

    // Branch 0 with location 2 matches product 9 in branches 1, 2 and 3; the branch without a
    // filial row drops out, leaving two rows with branch 1 first.
    auto r = client().request("GET", std::string(kTsm) + "GetEstoque/0/2/9/");
    auto ds = datasets_of(r);
    ASSERT_EQ(ds.size(), 1u);
    ASSERT_EQ(ds[0].row_count(), 2u) << "branch 3 does not exist";
    ASSERT_EQ(ds[0].columns.size(), 9u);
    EXPECT_EQ(ds[0].columns[8].name, "ReservaOS");
    const auto first = ds[0].row(0).original();
    EXPECT_EQ(first[0].as_int64(), 1);
    EXPECT_EQ(first[1].text(), "CENTRO");
    EXPECT_EQ(first[3].text(), "DEPOSITO");
    EXPECT_EQ(first[5].text(), "SABAO");
    EXPECT_EQ(first[8].as_double(), 3.0);
    EXPECT_EQ(ds[0].row(1).original()[0].as_int64(), 2);

    // Location 0 opens the other filter: branch 1 holds product 9 in locations 1 and 2.
    ds = datasets_of(client().request("GET", std::string(kTsm) + "GetEstoque/1/0/9/"));
    EXPECT_EQ(ds[0].row_count(), 2u);
}

TEST_F(Stock, AdjustmentsSetTheBalanceAndLogTheDifference) {
    sql().execute("INSERT INTO usu (CODI, USUARIO) VALUES (4, 'ANA')");
    sql().execute("INSERT INTO produto (CODI, DESCRICAO) VALUES (9, 'SABAO')");
    sql().execute(
        "INSERT INTO estoque (ID_PRODUTO, ID_CODFIL, ID_CODLOC, QNTPRD) VALUES (9, 1, 1, 3)");
    // One call and the log line it must leave: the document type and the user's code looked up
    // from the name at the end of the path.
    struct Case {
        std::string path, tipo_doc;
        int user;
    };
    // After branch, location and product the path carries the old balance, the new one, the
    // difference, a flag and the user name. ANA resolves to code 4; NINGUEM has no row in usu and
    // is logged as user 0 without failing the call. The cases run in order on the same rows, so
    // the second starts from the balance the first left.
    const Case cases[] = {
        {"GetAtualizaEstoque/1/1/9/3/3/0/N/ANA/", "003", 4},
        {"GetAtualizaEstoque/1/1/9/3/8/5/N/NINGUEM/", "002", 0},
        {"GetAtualizaEstoque/1/2/9/0/2.5/-1/S/ANA/", "003", 4},  // a new balance row
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(body(c.path), R"({"result":["Registro Atualizado"]})");
        // The newest log line is the one this call wrote. The date is compared inside the
        // database, so the test does not depend on its own clock agreeing with the server's.
        auto log = sql().fetch_all(
            "SELECT TIPO_DOC, ID_USUARIO, DATAMOV = CURDATE() FROM ajuste_estoque ORDER BY ID "
            "DESC LIMIT 1");
        EXPECT_EQ(log.rows[0][0], db::Value(c.tipo_doc));
        EXPECT_EQ(log.rows[0][1], db::Value(c.user));
        EXPECT_EQ(log.rows[0][2], db::Value(1));
    }
    // Location 1 went from 3 to 3 and then to 8, so its previous balance reads 3. Location 2 had
    // no row before the third case and now holds 2.5.
    auto balances = sql().fetch_all(
        "SELECT QNTPRD, SLDANT, ULTAJU = CURDATE() FROM estoque ORDER BY ID_CODLOC");
    ASSERT_EQ(balances.rows.size(), 2u);
    EXPECT_EQ(balances.rows[0][0], db::Value(8.0));
    EXPECT_EQ(balances.rows[0][1], db::Value(3.0));
    EXPECT_EQ(balances.rows[0][2], db::Value(1));
    EXPECT_EQ(balances.rows[1][0], db::Value(2.5));
    EXPECT_EQ(scalar("SELECT DTALTERACAO = CURDATE() FROM produto"), db::Value(1));

    // The shorter call takes only the new balance. It leaves SLDANT at 0, not at the 8 that stood
    // there before, and writes no log line: the count below stays at the three from the loop.
    EXPECT_EQ(body("GetAtualizaEst/1/1/9/12.25/"), R"({"result":["Registro Atualizado"]})");
    EXPECT_EQ(scalar("SELECT CONCAT(QNTPRD, '/', SLDANT) FROM estoque WHERE ID_CODLOC = 1"),
              db::Value("12.25/0"));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ajuste_estoque"), db::Value(3));
}

// The path is product, branch, location, new balance, previous balance and difference. A negative
// difference goes to SAIMES as a positive amount, a positive one to ENTMES, and the opposite
// counter becomes 0.
TEST_F(Stock, EstoqueInvReplacesTheMonthCounters) {
    // The counters start at 50 and 60 so that adding to them would show: after a difference of -4
    // they must read 0 and 4, not 50 and 64.
    sql().execute(
        "INSERT INTO estoque (ID_PRODUTO, ID_CODFIL, ID_CODLOC, QNTPRD, ENTMES, SAIMES) VALUES "
        "(9, 1, 1, 3, 50, 60)");
    struct Case {
        std::string path, counters;
    };
    // The previous balance is taken from the path, as 10 is stored although the table holds 3 at
    // that point. The last case names location 7, which has no row, and must create one.
    const Case cases[] = {{"EstoqueInv/9/1/1/6/10/-4/", "6/10/0/4"},
                          {"EstoqueInv/9/1/1/13/10/3/", "13/10/3/0"},
                          {"EstoqueInv/9/1/7/1/0/1/", "1/0/1/0"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(body(c.path), R"({"result":[]})");
        // Character 15 is the location only while product, branch and location each have one
        // digit: "EstoqueInv/9/1/" is 15 characters long. A case with longer codes needs another
        // way to find it.
        const std::string location = c.path.substr(15, 1);
        EXPECT_EQ(
            scalar("SELECT CONCAT(QNTPRD, '/', SLDANT, '/', ENTMES, '/', SAIMES) FROM estoque "
                   "WHERE ID_CODLOC = " +
                   location),
            db::Value(c.counters));
    }
}

// The columns of a posted count line. Rows are given as text in this order, and an empty string
// stands where a test has no value to send.
const std::vector<ColumnDef> kCountLine = {
    {"SEQITINV", DataType::Int32},         {"Codi", DataType::Int32},
    {"CODFIL", DataType::Int32},           {"CODLOC", DataType::Int32},
    {"DataInv", DataType::DateTime},       {"SaldoSist", DataType::Double},
    {"SaldoFisico", DataType::Double},     {"Diferenca", DataType::Double},
    {"invCONTRO", DataType::AnsiString, 1}};

TEST_F(Stock, CountLinesMakeUpForMovesAfterTheCountDate) {
    sql().execute("INSERT INTO tipnf (TIPNF, MOVEST) VALUES ('5102', 'S'), ('5949', 'N')");
    // Sales: 2 units after the count, 7 on the count date, 9 of a type that moves no stock.
    sql().execute(
        "INSERT INTO venda (CHAVE, COD_VENDA, CODEMP, DATA, SITUACAO, CFO) VALUES "
        "('K', 1, 1, '2026-03-02', 'F', '5102'), ('K', 2, 1, '2026-03-01', 'F', '5102'), "
        "('K', 3, 1, '2026-03-05', 'F', '5949')");
    sql().execute(
        "INSERT INTO vendasprod (CHAVE, COD_VENDA, SEQITEM, CODI, CODLOC, QUANTIDADE, QTDDEV) "
        "VALUES ('K', 1, 1, 9, 1, 3, 1), ('K', 2, 1, 9, 1, 7, 0), ('K', 3, 1, 9, 1, 9, 0)");
    // Entry 2 has FLGENC 'N', so its 100 units must stay out; only the 5 units of entry 1 count.
    sql().execute(
        "INSERT INTO entrada (CODENTRADA, FLGENC, CODFIL, DATAMOV, CFO) VALUES "
        "(1, 'S', 1, '2026-03-03', '5102'), (2, 'N', 1, '2026-03-03', '5102')");
    sql().execute(
        "INSERT INTO entrprod (CODENTRADA, SEQITEM, COD, CODLOC, QT) VALUES (1, 1, 9, 1, 5), "
        "(2, 1, 9, 1, 100)");

    // The posted difference of 1 is recalculated: 1 plus 2 sold minus 5 received gives -2. Product
    // 8 has no moves and keeps 0. The answer is false even though the lines are stored, so the
    // test relies on the table and not on the reply.
    EXPECT_EQ(post("GravaInventario", "I", kCountLine,
                   {{"", "9", "1", "1", "2026-03-01 00:00:00", "10", "11", "1", "N"},
                    {"", "8", "1", "1", "2026-03-01 00:00:00", "4", "4", "0", "N"}}),
              R"({"result":[false]})");
    auto lines = sql().fetch_all(
        "SELECT Codi, Diferenca, QTDSAI, QTDENT, HORA IS NOT NULL, SEQITINV FROM inventar ORDER "
        "BY Codi DESC");
    ASSERT_EQ(lines.rows.size(), 2u);
    EXPECT_EQ(lines.rows[0][1], db::Value(-2.0));
    EXPECT_EQ(lines.rows[0][2], db::Value(2.0));
    EXPECT_EQ(lines.rows[0][3], db::Value(5.0));
    EXPECT_EQ(lines.rows[0][4], db::Value(1));
    EXPECT_EQ(lines.rows[1][1], db::Value(0.0));

    // The lines were posted with an empty SEQITINV, so the number is read back instead of assumed;
    // DELETE does not restart numbering between tests.
    const auto highest = scalar("SELECT MAX(SEQITINV) FROM inventar");
    EXPECT_EQ(body("UltimoInventario/"), "{\"result\":[" + highest.to_string() + "]}");
    // Deleting needs only SEQITINV, the other columns being empty. One of the two lines must
    // survive.
    EXPECT_EQ(post("GravaInventario", "D", kCountLine,
                   {{highest.to_string(), "", "", "", "", "", "", "", ""}}),
              R"({"result":[false]})");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM inventar"), db::Value(1));
    // An unknown operation letter has to answer an error, not the false that the accepted letters
    // give.
    const auto refused =
        post("GravaInventario", "X", kCountLine, {{"1", "", "", "", "", "", "", "", ""}});
    EXPECT_NE(refused.find("\"error\""), std::string::npos) << refused;
}

// The columns of a posted lot, identified in the calls below by count, product and lot text.
const std::vector<ColumnDef> kLot = {{"CODINV", DataType::Int32},
                                     {"CODPRD", DataType::Int32},
                                     {"LOTE", DataType::AnsiString, 30},
                                     {"QTDLOT", DataType::Double}};

TEST_F(Stock, LotsOfACount) {
    sql().execute("INSERT INTO produto (CODI, DESCRICAO, REGISTROMS) VALUES (9, 'XAROPE', 'MS1')");
    sql().execute("INSERT INTO lotes (CODINV, CODPRD, LOTE, QTDLOT) VALUES (1, 9, 'A', 1)");
    // The first row decides: it exists, so the call only corrects, and B is not created.
    EXPECT_EQ(post("GravaLotes", "I", kLot, {{"1", "9", "A", "5"}, {"1", "9", "B", "6"}}),
              R"({"result":[false]})");
    EXPECT_EQ(scalar("SELECT GROUP_CONCAT(CONCAT(LOTE, QTDLOT)) FROM lotes"), db::Value("A5"));
    // Here the first row, B, is new, so the call creates both B and C.
    EXPECT_EQ(post("GravaLotes", "I", kLot, {{"1", "9", "B", "6"}, {"1", "9", "C", "7"}}),
              R"({"result":[false]})");
    // T needs only the count number and sets FLGLNC to 'S' on all three of its lots, leaving their
    // quantities alone.
    EXPECT_EQ(post("GravaLotes", "T", kLot, {{"1", "", "", ""}}), R"({"result":[false]})");
    EXPECT_EQ(scalar("SELECT GROUP_CONCAT(CONCAT(LOTE, QTDLOT, FLGLNC) ORDER BY LOTE) FROM lotes"),
              db::Value("A5S,B6S,C7S"));

    // The third column comes from the product's REGISTROMS, not from the lots table.
    auto ds = datasets_of(client().request("GET", std::string(kTsm) + "GetBuscaLotes/1/"));
    ASSERT_EQ(ds[0].row_count(), 3u);
    EXPECT_EQ(ds[0].row(0).original()[2].text(), "MS1");

    // D removes the single lot named by count, product and lot; E, further down, removes whatever
    // the count still holds.
    EXPECT_EQ(post("GravaLotes", "D", kLot, {{"1", "9", "B", ""}}), R"({"result":[false]})");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM lotes"), db::Value(2));
    EXPECT_EQ(post("GravaLotes", "E", kLot, {{"1", "", "", ""}}), R"({"result":[false]})");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM lotes"), db::Value(0));
    EXPECT_NE(post("GravaLotes", "Z", kLot, {{"1", "9", "A", "1"}}).find("\"error\""),
              std::string::npos);
}

const std::vector<ColumnDef> kControlled = {{"CODFIL", DataType::Int32},
                                            {"CODPRD", DataType::Int32},
                                            {"CODLOC", DataType::Int32},
                                            {"LOTEME", DataType::AnsiString, 30},
                                            {"SALDOP", DataType::Double}};

// Balances are replaced for one branch, product, location and lot at a time. Lot A exists in three
// places so that an update with too wide a condition would alter a neighbour.
TEST_F(Stock, ControlledBalancesAreSetPerLot) {
    sql().execute(
        "INSERT INTO controlados (CODFIL, CODPRD, CODLOC, LOTEME, SALDOP, MESVEN) VALUES "
        "(1, 9, 1, 'A', 10, 3), (1, 9, 2, 'A', 4, 3), (2, 9, 1, 'A', 8, 3)");
    // The first row changes an existing balance from 10 to 7, the second creates lot B in location
    // 3. Both written rows then carry MESVEN 9, while the untouched ones keep 3.
    EXPECT_EQ(post("GravaControlados", "I", kControlled,
                   {{"1", "9", "1", "A", "7"}, {"1", "9", "3", "B", "2"}}),
              R"({"result":[false]})");
    EXPECT_EQ(scalar("SELECT GROUP_CONCAT(CONCAT(CODFIL, CODLOC, LOTEME, SALDOP, '/', MESVEN) "
                     "ORDER BY CODFIL, CODLOC) FROM controlados"),
              db::Value("11A7/9,12A4/3,13B2/9,21A8/3"));
    // With an empty location the delete reaches lot A in locations 1 and 2 of branch 1, but not
    // the same lot in branch 2.
    EXPECT_EQ(post("GravaControlados", "D", kControlled, {{"1", "9", "", "A", ""}}),
              R"({"result":[false]})");
    EXPECT_EQ(scalar("SELECT GROUP_CONCAT(CONCAT(CODFIL, CODLOC, LOTEME) ORDER BY CODFIL) FROM "
                     "controlados"),
              db::Value("13B,21A"));

    sql().execute("INSERT INTO produto (CODI, DESCRICAO) VALUES (9, 'XAROPE')");
    sql().execute("UPDATE controlados SET ANOVEN = 2027, MESVEN = 1 WHERE LOTEME = 'B'");
    // The path is product, then branch, so only lot B of branch 1 may come back, not lot A of
    // branch 2.
    auto ds = datasets_of(client().request("GET", std::string(kTsm) + "GetEstoquelote/9/1/"));
    ASSERT_EQ(ds[0].row_count(), 1u);
    EXPECT_EQ(ds[0].columns.size(), 12u);
    EXPECT_EQ(ds[0].row(0).original()[7].text(), "B");
}

TEST_F(Stock, LocationsAndShortages) {
    // Code 10 begins with the digit 1 and its name ends in LOJA, which tells an exact code match
    // from a prefix match and a search inside the name from one at its start.
    sql().execute(
        "INSERT INTO cadloc (CODLOC, DSCLOC) VALUES (0, 'NENHUM'), (1, 'LOJA'), (10, 'DEPOSITO "
        "LOJA'), (21, 'GALPAO')");
    EXPECT_EQ(body("UltimoLocal/"), R"({"result":[21]})");
    struct Case {
        std::string path;
        std::size_t rows;
    };
    // The path is code, then name, and an empty part does not filter. LOJA finds two names, code 1
    // finds only itself, and 1 with GALPAO finds nothing because both conditions must hold.
    // Without filters three of the four stored rows come back.
    const Case cases[] = {{"GetBuscaLocal///", 3},
                          {"GetBuscaLocal//LOJA/", 2},
                          {"GetBuscaLocal/1//", 1},
                          {"GetBuscaLocal/1/GALPAO/", 0}};
    for (const auto& c : cases) {
        auto ds = datasets_of(client().request("GET", std::string(kTsm) + c.path));
        EXPECT_EQ(ds[0].row_count(), c.rows) << c.path;
    }

    const std::vector<ColumnDef> shortage = {{"CODIGO", DataType::Int32},
                                             {"NOME_PRODUTO", DataType::AnsiString, 100}};
    // An insert with no rows at all still answers success and must leave the table empty.
    EXPECT_EQ(post("GetInsDelFaltas", "I", shortage, {}), R"({"result":["Registro Atualizado"]})");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM faltas"), db::Value(0));
}

}  // namespace
}  // namespace quorvi::test
