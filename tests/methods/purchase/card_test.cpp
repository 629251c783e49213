// The stock card and the stock queries, through HTTP: movements from the documents themselves,
// the running balance, and cards asked for at once by several sessions.
#include <gtest/gtest.h>

#include <latch>
#include <thread>

#include "purchase_fixture.h"

namespace quorvi::test {
namespace {

// Looks a column up by name, so the tests don't depend on the order in which the server sends its
// columns. A missing name records a failure but doesn't stop the test: the caller gets 0 and goes
// on with the first column, so mismatches that follow a "no column" message are usually its
// result.
std::size_t index_of(const dataset::Dataset& ds, const std::string& name) {
    for (std::size_t i = 0; i < ds.columns.size(); ++i) {
        if (ds.columns[i].name == name) return i;
    }
    ADD_FAILURE() << "no column " << name;
    return 0;
}

// One card row as "OPER OPERACAO TIPO QUANTIDADE SALDO".
std::vector<std::string> card_rows(const dataset::Dataset& ds) {
    std::vector<std::string> out;
    const auto oper = index_of(ds, "OPER"), operacao = index_of(ds, "OPERACAO"),
               tipo = index_of(ds, "TIPO"), quantity = index_of(ds, "QUANTIDADE"),
               balance = index_of(ds, "SALDO");
    for (std::size_t r = 0; r < ds.row_count(); ++r) {
        const auto v = ds.row(r).original();
        // std::to_string writes six decimals, and this trims them. 10 becomes "10.000000", then
        // "10.", then "10". The decimal point stops the erase, so the zero of 10 itself is kept,
        // and 0 still comes out as "0".
        const auto number = [](double d) {
            std::string s = std::to_string(d);
            s.erase(s.find_last_not_of('0') + 1);
            if (s.back() == '.') s.pop_back();
            return s;
        };
        out.push_back(std::string(v[oper].text()) + " " + std::string(v[operacao].text()) + " " +
                      std::string(v[tipo].text()) + " " + number(v[quantity].as_double()) + " " +
                      number(v[balance].as_double()));
    }
    return out;
}

class Card : public PurchaseFixture {
  protected:
    // The base set-up runs first because sql() is used right after it. Customer 3, supplier 4 and
    // branch 1 are the codes that sale() and entry() write, which lets the tests expect their
    // names in the answers. Operation 5949 is the one type with MOVEST 'N', so documents that use
    // it must stay off the card.
    void SetUp() override {
        PurchaseFixture::SetUp();
        sql().execute(
            "INSERT INTO tipnf (TIPNF, MOVEST, DESCRICAO) VALUES ('5102', 'S', 'VENDA'), "
            "('1102', 'S', 'COMPRA'), ('5949', 'N', 'REMESSA'), ('002', 'S', 'AJUSTE')");
        sql().execute("INSERT INTO cliente (CODICLI, NOME) VALUES (3, 'MARIA')");
        sql().execute("INSERT INTO fornecedor (CODIFOR, NOME) VALUES (4, 'DISTRIBUIDORA')");
        sql().execute("INSERT INTO filial (CODFIL, NMEFANT) VALUES (1, 'CENTRO')");
        sql().execute("INSERT INTO produto (CODI, DESCRICAO) VALUES (9, 'SABAO')");
    }
    // Stores a sale of one item, with header and item tied by CHAVE and COD_VENDA. The defaults
    // describe a sale that counts: finished, not cancelled, of a type that moves stock. A test
    // changes one of them to get a sale that must be left out. The item's total of 10 and discount
    // of 1 are fixed, so a net value is 9 whatever the quantity.
    void sale(int number, const std::string& day, int product, int location, double quantity,
              const std::string& state = "F", const std::string& cancelled = "N",
              const std::string& cfo = "5102") {
        const std::string n = std::to_string(number);
        sql().execute(
            "INSERT INTO venda (CHAVE, COD_VENDA, CODEMP, DATA, HORA, SITUACAO, CFO, "
            "CODCLI, NATOP) VALUES ('K', " +
            n + ", 1, '" + day + "', '10:00:00', '" + state + "', '" + cfo + "', 3, 'VENDA')");
        sql().execute(
            "INSERT INTO vendasprod (CHAVE, COD_VENDA, SEQITEM, CODI, CODLOC, "
            "QUANTIDADE, VLRTOTAL, VLRDESC, CANCELADO) VALUES ('K', " +
            n + ", 1, " + std::to_string(product) + ", " + std::to_string(location) + ", " +
            std::to_string(quantity) + ", 10, 1, '" + cancelled + "')");
    }
    // Stores an entry of one item at branch 1 and location 1, from supplier 4. State "S" is a
    // closed entry and "N" an open one. The invoice number is separate from the key, so a test can
    // find a row by either.
    void entry(int key, const std::string& day, int product, double quantity,
               const std::string& state = "S", int invoice = 0) {
        const std::string k = std::to_string(key);
        sql().execute(
            "INSERT INTO entrada (CODENTRADA, NUMDOC, CODFOR, FLGENC, CODFIL, DATAMOV, "
            "HORA, CFO, NATOP) VALUES (" +
            k + ", " + std::to_string(invoice) + ", 4, '" + state + "', 1, '" + day +
            "', '09:00:00', '1102', 'COMPRA')");
        sql().execute(
            "INSERT INTO entrprod (CODENTRADA, SEQITEM, COD, CODLOC, QT, VLRCUSTO) "
            "VALUES (" +
            k + ", 1, " + std::to_string(product) + ", 1, " + std::to_string(quantity) + ", 4.5)");
    }
};

// With no count before the range the balance starts at 0. The sale takes it to -2 and the entry of
// 10 to 8. The count finds 7 where 8 was expected and appears as -1, leaving 7, and the adjustment
// of 0 keeps it there.
TEST_F(Card, MovementsInOrderWithTheRunningBalance) {
    sale(1, "2026-03-01", 9, 1, 2);
    entry(1, "2026-03-02", 9, 10);
    sql().execute(
        "INSERT INTO inventar (Codi, CODFIL, CODLOC, DataInv, HORA, SaldoSist, "
        "SaldoFisico, Diferenca, QTDENT, QTDSAI) VALUES "
        "(9, 1, 1, '2026-03-03', '08:00:00', 8, 7, -1, 0, 0)");
    // A difference of 0 still gets its own row on the card, and it is marked S rather than E.
    sql().execute(
        "INSERT INTO ajuste_estoque (DATAMOV, HORAMOV, TIPO_DOC, ID_FILIAL, ID_LOCAL, "
        "ID_PRODUTO, DIFERENCA) VALUES ('2026-03-04', '08:00:00', '002', 1, 1, 9, 0)");
    // Not on the card: unfinished and cancelled sales, a type that moves no stock, an open
    // entry, another location, another product, a date out of the range.
    sale(2, "2026-03-01", 9, 1, 50, "A");
    // The quantities of 50 and 100 are far from those of the expected movements, so one row let in
    // by mistake would show in the list and also shift the balances after it.
    sale(3, "2026-03-01", 9, 1, 50, "F", "S");
    sale(4, "2026-03-01", 9, 1, 50, "F", "N", "5949");
    sale(5, "2026-03-01", 9, 2, 50);
    sale(6, "2026-03-01", 8, 1, 50);
    sale(7, "2026-04-01", 9, 1, 50);
    entry(2, "2026-03-02", 9, 100, "N");

    const auto ds = read("GetFichaKardex/9/1/1/2026-03-01/2026-03-31/");
    // This has to stop the test, because the lines below index ds[0].
    ASSERT_EQ(ds.size(), 1u);
    EXPECT_EQ(card_rows(ds[0]),
              (std::vector<std::string>{"A S C -2 -2", "A E F 10 8", "Z S Z -1 7", "A S F 0 7"}));
    const auto first = ds[0].row(0).original();
    EXPECT_EQ(first[index_of(ds[0], "NMECLIFOR")].text(), "MARIA");
    // The item's total of 10 less its discount of 1.
    EXPECT_EQ(first[index_of(ds[0], "VALOR")].as_double(), 9.0);
    EXPECT_EQ(ds[0].row(1).original()[index_of(ds[0], "NMECLIFOR")].text(), "DISTRIBUIDORA");
    EXPECT_EQ(ds[0].row(2).original()[index_of(ds[0], "ORIGEM")].text(), "INVENTARIO");
    EXPECT_EQ(ds[0].row(3).original()[index_of(ds[0], "ORIGEM")].text(), "AJUSTE");
    // The service leaves the card's rows in movtoprd, one for each of the four rows returned.
    EXPECT_EQ(scalar_text("SELECT COUNT(*) FROM movtoprd"), "4")
        << "the last card stays in the table";
}

// The count lies before the range, so it appears as a first row whose quantity and balance are
// both the carried 22. The sale of 2 then leaves 20. The stored difference of 5 plays no part in
// the 22.
TEST_F(Card, ACountBeforeTheRangeSetsTheStartingBalance) {
    sql().execute(
        "INSERT INTO inventar (Codi, CODFIL, CODLOC, DataInv, SaldoFisico, Diferenca, "
        "QTDENT, QTDSAI) VALUES (9, 1, 1, '2026-01-10', 20, 5, 1, 3)");
    sale(1, "2026-03-01", 9, 1, 2);
    const auto ds = read("GetFichaKardex/9/1/1/2026-03-01/2026-03-31/");
    // The counted 20 carried to the moment of recording: 20 + 3 out - 1 in.
    EXPECT_EQ(card_rows(ds[0]), (std::vector<std::string>{"Z E Z 22 22", "A S C -2 20"}));
}

TEST_F(Card, CardsAskedForAtOnceNeverMix) {
    // Product 9 has 30 entries of 1, product 8 has 20 entries of 2, told apart by invoice.
    for (int i = 1; i <= 30; ++i) entry(i, "2026-03-02", 9, 1, "S", 900 + i);
    // These entries get invoices 831 to 850, while product 9 has 901 to 930, so the hundreds alone
    // tell whose movement a row is.
    for (int i = 31; i <= 50; ++i) entry(i, "2026-03-03", 8, 2, "S", 800 + i);
    struct Expect {
        int product;
        std::size_t rows;
        int invoices_from;
        double last_balance;
    };
    // Indexed by session number. The last balances are 30 x 1 = 30 and 20 x 2 = 40. As the row
    // counts differ too, a card holding the other product's rows can't pass for the right one.
    const Expect expect[] = {{9, 30, 900, 30}, {8, 20, 800, 40}};
    constexpr int kRounds = 15;
    // Both threads wait here once their clients are built, so that the first requests go out
    // together instead of one after the other.
    std::latch start(2);
    // Each thread appends to its own vector and the main thread reads them after the joins, so no
    // lock is needed.
    std::vector<std::string> failures[2];
    std::vector<std::thread> sessions;
    for (int s = 0; s < 2; ++s) {
        // s is captured by value because the loop goes on changing it. The rest is captured by
        // reference and outlives the threads, which are joined before the function ends.
        sessions.emplace_back([&, s] {
            HttpClient c(port_);
            start.arrive_and_wait();
            const Expect& e = expect[s];
            for (int round = 0; round < kRounds; ++round) {
                const auto ds = datasets_of(c.request("GET", std::string(kTsm) + "GetFichaKardex/" +
                                                                 std::to_string(e.product) +
                                                                 "/1/1/2026-03-01/2026-03-31/"));
                // A card of the wrong size is noted and the round skipped, since the checks below
                // read e.rows rows and could run past its end.
                if (ds.size() != 1 || ds[0].row_count() != e.rows) {
                    failures[s].push_back("wrong row count");
                    continue;
                }
                const auto invoice = index_of(ds[0], "NNOTA"), balance = index_of(ds[0], "SALDO");
                for (std::size_t r = 0; r < e.rows; ++r) {
                    const auto v = ds[0].row(r).original();
                    // Integer division drops the last two digits: invoice 917 gives 900 and
                    // invoice 842 gives 800.
                    if (v[invoice].as_int64() / 100 * 100 != e.invoices_from)
                        failures[s].push_back("another product's movement");
                }
                if (ds[0].row(e.rows - 1).original()[balance].as_double() != e.last_balance)
                    failures[s].push_back("wrong running balance");
            }
        });
    }
    for (auto& t : sessions) t.join();
    // The message is built just when the check fails, so front() is not called on an empty vector.
    EXPECT_TRUE(failures[0].empty()) << failures[0].front();
    EXPECT_TRUE(failures[1].empty()) << failures[1].front();
}

// Of the three entries, the second is open and the third is dated in April, so the search over
// March finds the first alone.
TEST_F(Card, PurchasesAndOpenSalesOfAProduct) {
    entry(1, "2026-03-02", 9, 10, "S", 77);
    entry(2, "2026-03-05", 9, 5, "N", 78);
    entry(3, "2026-04-05", 9, 5, "S", 79);
    auto ds = read("GetBuscaComprasPrd/9/0//2026-03-01/2026-03-31/");
    ASSERT_EQ(ds[0].row_count(), 1u);
    EXPECT_EQ(ds[0].row(0).original()[index_of(ds[0], "NUMDOC")].as_int64(), 77);
    EXPECT_EQ(ds[0].row(0).original()[index_of(ds[0], "NOME")].text(), "DISTRIBUIDORA");
    // Up to the end of April entry 3 comes in as well, which makes two, and the open entry 2 stays
    // out. An empty type segment, as in the calls around this one, doesn't filter by operation. A
    // 0 in the segment after the product finds what 1 finds, while 2 finds nothing.
    EXPECT_EQ(read("GetBuscaComprasPrd/9/1/1102/2026-03-01/2026-04-30/")[0].row_count(), 2u);
    EXPECT_EQ(read("GetBuscaComprasPrd/9/2//2026-03-01/2026-04-30/")[0].row_count(), 0u);
    // The entries were stored with type 1102, so asking for 5102 matches none.
    EXPECT_EQ(read("GetBuscaComprasPrd/9/0/5102/2026-03-01/2026-04-30/")[0].row_count(), 0u);

    sale(1, "2026-03-01", 9, 1, 2, "A");
    sale(2, "2026-03-02", 9, 1, 3, "F");
    ds = read("GetBuscaEstoqueNF/9/0/");
    ASSERT_EQ(ds[0].row_count(), 1u);
    // Here the unfinished sale counts and the finished one doesn't, the reverse of the card. TOTAL
    // is the item's 10 less its discount of 1. Had the finished sale been taken in, there would be
    // a second row or a larger sum.
    EXPECT_EQ(ds[0].row(0).original()[index_of(ds[0], "TOTAL")].as_double(), 9.0);
    EXPECT_EQ(ds[0].row(0).original()[index_of(ds[0], "NMEFANT")].text(), "CENTRO");
    EXPECT_EQ(read("GetBuscaEstoqueNF/9/2/")[0].row_count(), 0u);
}

}  // namespace
}  // namespace quorvi::test
