// Posting of purchase entries to stock through HTTP: balances, lots, supplier codes, order
// items and costs, each applied once per call and not at all when the call fails.
#include <gtest/gtest.h>

#include "purchase_fixture.h"

namespace quorvi::test {
namespace {

// Seeds one purchase entry and drives its posting, reversal and transfer through HTTP, then reads
// the tables back as short strings. SetUp lays out document types, products, entry items and order
// items whose flags differ, so that a wrong rule shows up in a particular product. The calls
// within a test build on the balances left by the ones before, so their order matters. Failures
// are forced with a trigger on estoque, which belongs to the schema and outlives deleted rows; it
// is therefore dropped both before and after a test.
class Posting : public PurchaseFixture {
  protected:
    void SetUp() override {
        PurchaseFixture::SetUp();
        sql().execute("DROP TRIGGER IF EXISTS estoque_fails");
        // The three types separate two switches: 1102 moves stock and updates costs, 1949 moves
        // stock only, and 5949 moves no stock although its GRMOV is S.
        sql().execute(
            "INSERT INTO tipnf (TIPNF, MOVEST, GRMOV) VALUES ('1102', 'S', 'S'), "
            "('1949', 'S', 'N'), ('5949', 'N', 'S')");
        sql().execute("INSERT INTO contdata (CODIGO, USACONT) VALUES (1, 'S')");
        // Every cost starts at 1, so an update is easy to spot, and the sale prices differ, so a
        // PVANTERIOR of 20 can only come from product 201. Product 205 alone has CONTRO S and is
        // the one expected to keep a lot; 206 has MOVEST N and must get no balance.
        sql().execute(
            "INSERT INTO produto (CODI, MOVEST, CONTRO, VLRVENDA, VLRCUSTO, DTVAL) VALUES "
            "(201, 'S', 'N', 20, 1, '2026-12-31'), (202, 'S', 'N', 21, 1, '2026-12-31'), "
            "(203, 'S', 'N', 22, 1, NULL), (204, 'S', 'N', 23, 1, NULL), "
            "(205, 'S', 'S', 24, 1, NULL), (206, 'N', 'N', 25, 1, NULL)");
        // Supplier 4 is set here and not on the items; it comes back as CODFOR in fornprd.
        sql().execute(
            "INSERT INTO entrada (CODENTRADA, CODFIL, CODFOR, CFO) VALUES (1, 1, 4, "
            "'1102')");
        // Five items that move stock and one that does not.
        sql().execute(
            "INSERT INTO entrprod (CODENTRADA, SEQITEM, COD, CODI, CODLOC, QT, LOTE, VLRCUSTO, "
            "VLRCOMP, VLRCUSMED, TAXA, MARGLUC, DTVAL, ID_PRD_FORN, epMOVCONT) VALUES "
            "(1, 1, 201, '7891', 1, 3, '', 10, 9, 9.5, 150, 50, '2027-01-01', '', 'S'), "
            "(1, 2, 202, '7892', 1, 3, '', NULL, 9, 9.5, 150, 50, '1899-12-30', 'F-202', 'N'), "
            "(1, 3, 203, '7893', 1, 3, '', 10, 9, 9.5, 150, 50, NULL, '', ''), "
            "(1, 4, 204, '7894', 1, 3, '', 10, 9, 9.5, 150, 50, NULL, '', ''), "
            "(1, 5, 205, '7895', 1, 3, 'L1', 10, 9, 9.5, 150, 50, NULL, '', ''), "
            "(1, 6, 206, '7896', 1, 3, '', 10, 9, 9.5, 150, 50, NULL, 'F-206', 'S')");
        // Only the first row should be marked by order 5: product 209 is not in the entry, and the
        // last row has the right product under another order.
        sql().execute(
            "INSERT INTO pedprod (CONTROLE, SEQPARC, CODPROD, SITPRD) VALUES "
            "(5, 1, 201, 'N'), (5, 2, 209, 'N'), (6, 1, 201, 'N')");
    }
    void TearDown() override {
        sql().execute("DROP TRIGGER IF EXISTS estoque_fails");
        PurchaseFixture::TearDown();
    }
    // Balances as "product:QNTPRD/ENTMES/FSCSLD", by product.
    std::string balances() {
        // CONCAT gives NULL if one column is NULL and GROUP_CONCAT skips it, so such a row would
        // vanish from the text. With no rows the result is NULL, which the failure test expects to
        // read as an empty string.
        return scalar_text(
            "SELECT GROUP_CONCAT(CONCAT(ID_PRODUTO, ':', QNTPRD, '/', ENTMES, '/', "
            "FSCSLD) ORDER BY ID_PRODUTO) FROM estoque");
    }
    // A second lot row would read "3,3", so the later "6" also shows that a repeated posting adds
    // to the same lot.
    std::string lot() { return scalar_text("SELECT GROUP_CONCAT(SALDOP) FROM controlados"); }
};

// In the cost check, item 202 has a NULL VLRCUSTO that is stored as 0, and its date 1899-12-30
// counts as not given, so 2026-12-31 stays. Product 206 reads "206/1" because CONCAT_WS skips NULL
// columns: the 1 is its seeded cost.
TEST_F(Posting, PostingAndReversalMoveEachItemOnce) {
    EXPECT_EQ(body("EstoqueAtu_Entrada/1/5/1102/E/"), R"({"result":[]})");
    // FSCSLD follows epMOVCONT: only item 201 has S there, while N and blank leave it at 0.
    EXPECT_EQ(balances(), "201:3/3/3,202:3/3/0,203:3/3/0,204:3/3/0,205:3/3/0");
    EXPECT_EQ(lot(), "3");
    EXPECT_EQ(
        scalar_text("SELECT COUNT(*) FROM estoque WHERE ULTENT = CURDATE() AND DTHRENT IS NOT "
                    "NULL"),
        "5");
    // Item 206 carries a supplier code too, but its product moves no stock, so only 202 is
    // registered.
    EXPECT_EQ(
        scalar_text("SELECT GROUP_CONCAT(CONCAT_WS('/', CODPRD, CODFOR, CODPRDFOR, CODBARRA)) "
                    "FROM fornprd"),
        "202/4/F-202/7892");
    EXPECT_EQ(
        scalar_text("SELECT GROUP_CONCAT(CONCAT(CONTROLE, SEQPARC, SITPRD) ORDER BY CONTROLE, "
                    "SEQPARC) FROM pedprod"),
        "51S,52N,61N");
    // Costs as entered; the sale price kept as the previous one; an expiry only where given.
    EXPECT_EQ(
        scalar_text("SELECT GROUP_CONCAT(CONCAT_WS('/', CODI, VLRCUSTO, VLRCOMPRA, PVANTERIOR, "
                    "VLRCUSTOMED, ML, LUCRO, FLGSTATUS, DTVAL, DTENTRADA = CURDATE()) ORDER BY "
                    "CODI) FROM produto WHERE CODI IN (201, 202, 206)"),
        "201/10/9/20/9.5/150/50/S/2027-01-01/1,202/0/9/21/9.5/150/50/S/2026-12-31/1,"
        "206/1");

    // Posting is not idempotent: the same entry posted again adds its 3 units again, giving 6.
    EXPECT_EQ(body("EstoqueAtu_Entrada/1/0/1102/E/"), R"({"result":[]})");
    EXPECT_EQ(balances(), "201:6/6/6,202:6/6/0,203:6/6/0,204:6/6/0,205:6/6/0");
    EXPECT_EQ(lot(), "6");
    EXPECT_EQ(scalar_text("SELECT COUNT(*) FROM fornprd"), "1");
    EXPECT_EQ(scalar_text("SELECT GROUP_CONCAT(SITPRD ORDER BY CONTROLE, SEQPARC) FROM pedprod"),
              "S,N,N")
        << "no order named, no order item touched";

    // Two reversals undo the two postings, 6 - 3 - 3 = 0, and the emptied rows stay in the table.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(body("EstoqueAtu_Entrada/1/0/1102/S/"), R"({"result":[]})");
    EXPECT_EQ(balances(), "201:0/0/0,202:0/0/0,203:0/0/0,204:0/0/0,205:0/0/0");
    EXPECT_EQ(lot(), "0");
    // Nothing stops a reversal at zero: one more takes 201 from 0 to -3.
    EXPECT_EQ(body("EstoqueAtu_Entrada/1/0/1102/S/"), R"({"result":[]})");
    EXPECT_EQ(scalar_text("SELECT QNTPRD FROM estoque WHERE ID_PRODUTO = 201"), "-3");

    // A reversal creates no balance where there is none.
    sql().execute("UPDATE entrprod SET CODLOC = 2");
    EXPECT_EQ(body("EstoqueAtu_Entrada/1/0/1102/S/"), R"({"result":[]})");
    // The five rows are those of location 1; a sixth would mean that the reversal had inserted one
    // for location 2.
    EXPECT_EQ(scalar_text("SELECT COUNT(*) FROM estoque"), "5");
}

TEST_F(Posting, TheDocumentTypeDecidesWhatMoves) {
    struct Case {
        std::string path, balances, cost;
    };
    // The cases share one database and run in this order. The first three leave no row, 1949 posts
    // 3/3/3, the transfer adds 3 to the first figure only, and the last leaves 6/3/3 as it was.
    const Case cases[] = {
        {"EstoqueAtu_Entrada/1/0/5949/E/", "", "1"},           // moves no stock: nothing at all
        {"EstoqueAtu_Entrada/1/0/1102/X/", "", "1"},           // neither posting nor reversal
        {"EstoqueAtu_Entrada/1/0/9999/E/", "", "1"},           // unknown type
        {"EstoqueAtu_Entrada/1/0/1949/E/", "201:3/3/3", "1"},  // balances but not costs
        {"EstoqueTra_Entrada/1/1949/", "201:6/3/3", "1"},      // a transfer adds QNTPRD only
        {"EstoqueTra_Entrada/1/5949/", "201:6/3/3", "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(body(c.path), R"({"result":[]})");
        EXPECT_EQ(
            scalar_text("SELECT CONCAT(ID_PRODUTO, ':', QNTPRD, '/', ENTMES, '/', FSCSLD) FROM "
                        "estoque WHERE ID_PRODUTO = 201"),
            c.balances);
        EXPECT_EQ(scalar_text("SELECT VLRCUSTO FROM produto WHERE CODI = 201"), c.cost);
    }
    EXPECT_EQ(scalar_text("SELECT COUNT(*) FROM fornprd"), "1")
        << "supplier codes whatever the costs";
}

TEST_F(Posting, AFailureAtTheThirdItemAppliesNothing) {
    // SIGNAL with state 45000 makes the insert fail with this text, which the test then looks for
    // in the answer.
    sql().execute(
        "CREATE TRIGGER estoque_fails BEFORE INSERT ON estoque FOR EACH ROW "
        "IF NEW.ID_PRODUTO = 203 THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'estoque "
        "bloqueado'; END IF");
    // Order 5 is named so that the order item would be marked as well if part of the call
    // survived.
    const std::string failed = body("EstoqueAtu_Entrada/1/5/1102/E/");
    EXPECT_NE(failed.find("estoque bloqueado"), std::string::npos) << failed;
    EXPECT_EQ(balances(), "");
    EXPECT_EQ(lot(), "");
    EXPECT_EQ(scalar_text("SELECT COUNT(*) FROM fornprd"), "0");
    EXPECT_EQ(scalar_text("SELECT GROUP_CONCAT(SITPRD) FROM pedprod"), "N,N,N");
    // Six products at cost 1 make 6; applying only the cost of 201 would already give 15.
    EXPECT_EQ(scalar_text("SELECT SUM(VLRCUSTO) FROM produto"), "6");

    sql().execute("DROP TRIGGER estoque_fails");
    // The same call now gives the amounts of a single posting, so the failed one left nothing
    // behind.
    EXPECT_EQ(body("EstoqueAtu_Entrada/1/5/1102/E/"), R"({"result":[]})");
    EXPECT_EQ(balances(), "201:3/3/3,202:3/3/0,203:3/3/0,204:3/3/0,205:3/3/0");
    EXPECT_EQ(lot(), "3");

    // The reversal fails at the same item in its turn, then restores every balance.
    sql().execute(
        "CREATE TRIGGER estoque_fails BEFORE UPDATE ON estoque FOR EACH ROW "
        "IF NEW.ID_PRODUTO = 203 THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'estoque "
        "bloqueado'; END IF");
    // The balances exist by now, so the reversal meets the trigger on UPDATE and not the one on
    // INSERT.
    EXPECT_NE(body("EstoqueAtu_Entrada/1/0/1102/S/").find("estoque bloqueado"), std::string::npos);
    EXPECT_EQ(balances(), "201:3/3/3,202:3/3/0,203:3/3/0,204:3/3/0,205:3/3/0");
    sql().execute("DROP TRIGGER estoque_fails");
    EXPECT_EQ(body("EstoqueAtu_Entrada/1/0/1102/S/"), R"({"result":[]})");
    EXPECT_EQ(balances(), "201:0/0/0,202:0/0/0,203:0/0/0,204:0/0/0,205:0/0/0");
    EXPECT_EQ(lot(), "0");
}

}  // namespace
}  // namespace quorvi::test
