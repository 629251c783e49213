// What terminals depend on under load and failure: the same sale sent by many sessions at once
// is stored once with every effect applied once, and a row whose effect fails leaves nothing
// behind, so that a resend applies both.
#include <gtest/gtest.h>

#include <latch>
#include <thread>

#include "sales_fixture.h"

namespace quorvi::test {
namespace {

// Holds the three lists of one sale as the text to be sent. They are built once and only read by
// the sessions, so every session sends exactly the same content.
struct Sale {
    std::string header, items, payments;
};

// A header, five items (one controlled, one cancelled) and two payments (one paid at once).
Sale sale_of(std::int64_t number, int first_product) {
    // Items 1 to 5 sell 1.25 each of five consecutive products starting at first_product. The test
    // relies on these positions: index 3 is the controlled item, so its lot is looked up under
    // first_product + 3, and index 4 is the cancelled one.
    std::vector<Cells> items;
    for (int i = 0; i < 5; ++i)
        items.push_back(item_row("RACE", number, i + 1, first_product + i, "1.25"));
    items[3]["CONTRO"] = "S";
    items[3]["LOTE"] = "LOTE-A";
    items[4]["CANCELADO"] = "S";
    // The amounts differ so that the open balance tells the payments apart: with 50 settled at
    // once and 80 still open, the receivables must add up to 80.
    return {sale_list(SalePart::Header, {header_row("RACE", number)}),
            sale_list(SalePart::Item, items),
            sale_list(SalePart::Payment, {payment_row("RACE", number, 1, "DN", "50"),
                                          payment_row("RACE", number, 2, "CH", "80")})};
}

using SaleConcurrency = SalesFixture;

// All sessions send header, items and payments of the same sale. Their calls interleave freely, so
// one session may be sending items while another is still sending the header, and the totals must
// come out as if a single terminal had sent the sale.
TEST_F(SaleConcurrency, SixteenSessionsSendingOneSaleStoreItOnce) {
    constexpr int kSessions = 16;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::int64_t number = 5000 + round;
        // The rounds start at products 100, 110 and 120 and use five each, so their ranges do not
        // overlap and the balances of one round cannot disturb the next.
        const int first_product = 100 + 10 * round;  // balances missing until the sale
        const Sale sale = sale_of(number, first_product);
        // Makes the first call of the sixteen sessions start together; after that each goes on at
        // its own pace.
        std::latch start(kSessions);
        std::vector<std::vector<std::string>> answers(kSessions);
        std::vector<std::thread> terminals;
        for (std::size_t s = 0; s < answers.size(); ++s) {
            // Each thread appends to its own element of answers, found by the copied index, so the
            // sessions share no vector that changes. The client is made inside the thread, one for
            // each session.
            terminals.emplace_back([&, s] {
                HttpClient c(port_);
                start.arrive_and_wait();
                answers[s].push_back(record(c, "GetGravaVendasCabecalho", sale.header));
                answers[s].push_back(record(c, "GetGravaVendasDetalhe", sale.items));
                answers[s].push_back(record(c, "GetGravaVendasPagamento", sale.payments));
            });
        }
        for (auto& t : terminals) t.join();
        // A session whose rows were already stored by another one gets kUpdated three times as
        // well: a repeated row counts as success.
        for (const auto& a : answers)
            EXPECT_EQ(a, (std::vector<std::string>{kUpdated, kUpdated, kUpdated}));

        // Begins with a space because it is appended directly to each query.
        const std::string of_sale = " WHERE COD_VENDA = " + std::to_string(number);
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM venda" + of_sale), db::Value(1));
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM vendasprod" + of_sale), db::Value(5));
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM vendasparc" + of_sale), db::Value(2));
        // One receivable for each payment, including the one paid at once.
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM receber" + of_sale), db::Value(2));
        EXPECT_EQ(scalar("SELECT SUM(SALDO) FROM receber" + of_sale).to_string(), "80.000");
        // The range includes the cancelled product, first_product + 4, so that an unwanted move of
        // it would show up as a fifth row.
        auto stock = sql().fetch_all(
            "SELECT ID_PRODUTO, QNTPRD FROM estoque WHERE ID_PRODUTO BETWEEN :a AND :b ORDER BY "
            "ID_PRODUTO",
            {{"a", first_product}, {"b", first_product + 4}});
        ASSERT_EQ(stock.rows.size(), 4u);  // the cancelled item moves nothing
        // A sale lowers the balance from nothing to -1.25. Had all sixteen sessions applied it,
        // the balance would be -20.
        for (const auto& row : stock.rows) EXPECT_EQ(row[1], db::Value(-1.25)) << row[0];
        // The controlled product has a lot balance besides its stock balance, and it too must have
        // been moved once.
        auto lots = sql().fetch_all("SELECT SALDOP FROM controlados WHERE CODPRD = :p",
                                    {{"p", first_product + 3}});
        ASSERT_EQ(lots.rows.size(), 1u);
        EXPECT_EQ(lots.rows[0][0], db::Value(-1.25));
    }
}

TEST_F(SaleConcurrency, AnItemWhoseStockMoveFailsIsStoredWithItOnResend) {
    // Product 666 is used by the second item alone, so the failure falls between two items that
    // could be stored. SQLSTATE 45000 is the state for errors raised by user code, and its message
    // text comes back as the answer.
    sql().execute(
        "CREATE TRIGGER test_refuse_stock BEFORE INSERT ON estoque FOR EACH ROW "
        "IF NEW.ID_PRODUTO = 666 THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = "
        "'estoque bloqueado'; END IF");
    const auto items =
        sale_list(SalePart::Item, {item_row("T9", 1, 1, 1, "2"), item_row("T9", 1, 2, 666, "3"),
                                   item_row("T9", 1, 3, 3, "4")});
    EXPECT_EQ(record("GetGravaVendasDetalhe", items), "estoque bloqueado");
    // The rows before the failing one stay; the failing one left neither item nor move.
    EXPECT_EQ(scalar("SELECT GROUP_CONCAT(SEQITEM ORDER BY SEQITEM) FROM vendasprod"),
              db::Value("1"));
    // Product 3 is missing as well: the call stops at the failing item and does not go on to the
    // one after it.
    EXPECT_EQ(scalar("SELECT GROUP_CONCAT(ID_PRODUTO ORDER BY ID_PRODUTO) FROM estoque"),
              db::Value("1"));

    sql().execute("DROP TRIGGER test_refuse_stock");
    // The unchanged list is sent again. Item 1 is recognised as stored and skipped with its stock
    // move, while items 2 and 3 are stored now.
    EXPECT_EQ(record("GetGravaVendasDetalhe", items), kUpdated);
    EXPECT_EQ(scalar("SELECT GROUP_CONCAT(SEQITEM ORDER BY SEQITEM) FROM vendasprod"),
              db::Value("1,2,3"));
    // Ordered by product, not by item: the rows are products 1, 3 and 666, with the quantities 2,
    // 4 and 3 taken off.
    auto stock = sql().fetch_all("SELECT ID_PRODUTO, QNTPRD FROM estoque ORDER BY ID_PRODUTO");
    ASSERT_EQ(stock.rows.size(), 3u);
    EXPECT_EQ(stock.rows[0][1], db::Value(-2.0));  // moved once, not again on the resend
    EXPECT_EQ(stock.rows[1][1], db::Value(-4.0));
    EXPECT_EQ(stock.rows[2][0], db::Value(666));
    EXPECT_EQ(stock.rows[2][1], db::Value(-3.0));
}

TEST_F(SaleConcurrency, APaymentWhoseReceivableFailsIsStoredWithItOnResend) {
    // SEQDOC 2 is the receivable of the second payment, so the first payment goes through and the
    // second fails after its own row was accepted or before it; either way neither row may remain.
    sql().execute(
        "CREATE TRIGGER test_refuse_receivable BEFORE INSERT ON receber FOR EACH ROW "
        "IF NEW.SEQDOC = 2 THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = "
        "'receber bloqueado'; END IF");
    const auto payments = sale_list(SalePart::Payment, {payment_row("T9", 1, 1, "DN", "10"),
                                                        payment_row("T9", 1, 2, "CH", "20")});
    EXPECT_EQ(record("GetGravaVendasPagamento", payments), "receber bloqueado");
    // One payment and one receivable: the second payment is not left behind without its
    // receivable.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM vendasparc"), db::Value(1));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM receber"), db::Value(1));

    sql().execute("DROP TRIGGER test_refuse_receivable");
    EXPECT_EQ(record("GetGravaVendasPagamento", payments), kUpdated);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM vendasparc"), db::Value(2));
    // Each number appears once, so the resend did not create the receivable of the first payment
    // again.
    EXPECT_EQ(scalar("SELECT GROUP_CONCAT(SEQDOC ORDER BY SEQDOC) FROM receber"), db::Value("1,2"));
}

}  // namespace
}  // namespace quorvi::test
