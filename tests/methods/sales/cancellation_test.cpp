// Cancelling recorded sales: stock returned exactly once, whatever fails or runs beside it, and
// only the cancelled sale's own rows changed; the invoice data stored on a header.
#include <gtest/gtest.h>

#include <latch>
#include <thread>

#include "sales_fixture.h"

namespace quorvi::test {
namespace {

// Each cell is sent as text, also for the integer columns. The hash is made from the store, so
// store 1 sends "HASH1", and a header that carries it shows which row of the list reached it.
std::string cancellations(const std::vector<std::pair<int, std::int64_t>>& sales) {
    std::vector<std::vector<std::string>> rows;
    for (const auto& [store, number] : sales)
        rows.push_back(
            {std::to_string(store), std::to_string(number), "HASH" + std::to_string(store)});
    return dataset_list_json({{"CODEMP", dataset::DataType::Int32},
                              {"COD_VENDA", dataset::DataType::Int64},
                              {"HASH_TRIPA", dataset::DataType::AnsiString, 64}},
                             rows);
}

// The helpers write and read the tables directly, while the tests cancel through the server. No
// helper adds a row to estoque, so a balance that stock() finds was put there by a cancellation,
// and a return made twice shows as a doubled quantity.
class SaleCancellation : public SalesFixture {
  protected:
    // A sale of `store` under terminal key `chave` (null for a fiscal printer) with items of
    // products 10 to 13 (quantities 1, 2, 0.5 and 4, the last cancelled at the till), two
    // payments, their receivables, a receivable detail and a cheque.
    void sale(int store, const char* chave, std::int64_t number) {
        // One parameter set serves every insert below; receberdetal and cheque name just :s and :n
        // of it. The null test has to come before the value is built, so that a missing key is
        // stored as SQL NULL and not as text.
        const db::Params p = {
            {"s", store}, {"k", chave ? db::Value(chave) : db::Value()}, {"n", number}};
        // 'F' and 'old' are the values a cancellation must replace: the tests look for 'C' and for
        // the hash their list sent.
        sql().execute(
            "INSERT INTO venda (CODEMP, CHAVE, COD_VENDA, SITUACAO, HASH_TRIPA) "
            "VALUES (:s, :k, :n, 'F', 'old')",
            p);
        // Product 12 lies in location 2 and the others in location 1, so a return to the wrong
        // location shows. Item 4 is marked 'S' before any call: a sale not yet cancelled counts
        // one cancelled item, and quantity 4 of product 13 must never appear in the stock.
        sql().execute(
            "INSERT INTO vendasprod (CHAVE, COD_VENDA, SEQITEM, CODI, CODLOC, QUANTIDADE, "
            "VLRTOTAL, CANCELADO, ID_EMPRESA) VALUES (:k, :n, 1, 10, 1, 1, 10, 'N', :s), "
            "(:k, :n, 2, 11, 1, 2, 20, 'N', :s), (:k, :n, 3, 12, 2, 0.5, 5, 'N', :s), "
            "(:k, :n, 4, 13, 1, 4, 40, 'S', :s)",
            p);
        // Both start as 'N', so the reversed payments read 0 before a cancellation and 2 after it.
        sql().execute(
            "INSERT INTO vendasparc (CHAVE, COD_VENDA, SEQPARC, ID_EMPRESA, ESTORNO) "
            "VALUES (:k, :n, 1, :s, 'N'), (:k, :n, 2, :s, 'N')",
            p);
        sql().execute(
            "INSERT INTO receber (CHAVE, COD_VENDA, SEQDOC, CODEMP, VRPREV) "
            "VALUES (:k, :n, 1, :s, 10), (:k, :n, 2, :s, 20)",
            p);
        // Neither this table nor cheque is given the terminal key; their rows can be told apart by
        // number and store alone.
        sql().execute("INSERT INTO receberdetal (CODVENDA, CODEMP, VLRPAGTO) VALUES (:n, :s, 10)",
                      p);
        sql().execute("INSERT INTO cheque (COD_VENDA, CODEMP) VALUES (:n, :s)", p);
    }

    // Gives "product:location=quantity" for each balance of the store, as in "12:2=0.5".
    // GROUP_CONCAT over no rows is NULL, which becomes the empty string, so "" means that the
    // store has no balance row at all. Ordering by product keeps the text the same whatever order
    // the rows were inserted in.
    std::string stock(int store) {
        return scalar(
                   "SELECT GROUP_CONCAT(CONCAT(ID_PRODUTO, ':', ID_CODLOC, '=', QNTPRD + 0) "
                   "ORDER BY ID_PRODUTO) FROM estoque WHERE ID_CODFIL = " +
                   std::to_string(store))
            .text_or_empty();
    }
    // The state of a sale's rows: cancelled items, reversed payments, receivables, details.
    std::string rows_of(int store, std::int64_t number) {
        const std::string n = std::to_string(number), s = std::to_string(store);
        // A sale fresh from sale() reads "F/1/0/2/1" and a cancelled one "C/4/2/0/0". CONCAT_WS
        // skips NULL arguments: a SUM over no rows would drop its field and shorten the text, not
        // print 0. The first subquery must find at most one header for the store and number, or
        // the statement fails.
        return scalar(
                   "SELECT CONCAT_WS('/', "
                   "(SELECT SITUACAO FROM venda WHERE CODEMP = " +
                   s + " AND COD_VENDA = " + n +
                   "), (SELECT SUM(CANCELADO = 'S') FROM vendasprod WHERE ID_EMPRESA = " + s +
                   " AND COD_VENDA = " + n +
                   "), (SELECT SUM(ESTORNO = 'S') FROM vendasparc WHERE ID_EMPRESA = " + s +
                   " AND COD_VENDA = " + n + "), (SELECT COUNT(*) FROM receber WHERE CODEMP = " +
                   s + " AND COD_VENDA = " + n +
                   "), (SELECT COUNT(*) FROM receberdetal WHERE CODEMP = " + s +
                   " AND CODVENDA = " + n + "))")
            .text_or_empty();
    }
};

// Runs the same cancellation twice and expects identical results after each round, so the second
// call must neither add stock again nor answer differently from the first.
TEST_F(SaleCancellation, ReturnsTheLiveItemsOnceAndTouchesOnlyThatSale) {
    sale(1, "T1", 500);
    sale(2, "T2", 500);  // the same number in another store

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first call" : "resent");
        EXPECT_EQ(record("GetCancelarVendas", cancellations({{1, 500}})), kUpdated);
        EXPECT_EQ(stock(1), "10:1=1,11:1=2,12:2=0.5");
        // Store 2 holds the same number, so a return or an update that looked at the number alone
        // would leave a trace here.
        EXPECT_EQ(stock(2), "");
        EXPECT_EQ(rows_of(1, 500), "C/4/2/0/0");
    }
    // The comparison with CURDATE() is made by the database, so its clock decides and not that of
    // the test process. It yields 1 when the dates agree.
    auto header = sql().fetch_all(
        "SELECT BOLCANCELADO, HASH_TRIPA, DATA_SINCRONIZACAO = CURDATE(), "
        "LENGTH(HORA_SINCRONIZACAO) FROM venda WHERE CODEMP = 1");
    ASSERT_EQ(header.rows.size(), 1u);
    EXPECT_EQ(header.rows[0][0], db::Value("S"));
    EXPECT_EQ(header.rows[0][1], db::Value("HASH1"));
    EXPECT_EQ(header.rows[0][2], db::Value(1));
    // Eight characters, as in "10:00:00".
    EXPECT_EQ(header.rows[0][3], db::Value(8));
    // Each value is the VLRTOTAL that sale() stored for the item. The last, 40, belongs to the
    // item cancelled at the till: it gets its cancelled value too, though its quantity is not
    // returned.
    EXPECT_EQ(
        scalar("SELECT GROUP_CONCAT(CAST(vpVLRCANCELADO AS INT) ORDER BY SEQITEM) FROM vendasprod "
               "WHERE CHAVE = 'T1'"),
        db::Value("10,20,5,40"));

    // The other store's sale keeps everything.
    EXPECT_EQ(rows_of(2, 500), "F/1/0/2/1");
    // Cheques carry no terminal key: the store tells the cancelled sale's own.
    EXPECT_EQ(scalar("SELECT GROUP_CONCAT(CODEMP) FROM cheque"), db::Value("2"));
}

// In SQL a comparison with NULL is never true, so the child rows of this sale cannot be matched by
// an ordinary equality on CHAVE. The results must still equal those of a sale that has a key.
TEST_F(SaleCancellation, AFiscalPrinterSaleWithoutKeyIsReachedThroughItsHeader) {
    sale(3, nullptr, 77);
    EXPECT_EQ(record("GetCancelarVendas", cancellations({{3, 77}})), kUpdated);
    EXPECT_EQ(stock(3), "10:1=1,11:1=2,12:2=0.5");
    EXPECT_EQ(rows_of(3, 77), "C/4/2/0/0");
    // A number no store holds changes nothing and is no error.
    EXPECT_EQ(record("GetCancelarVendas", cancellations({{3, 78}})), kUpdated);
}

TEST_F(SaleCancellation, AFailureBetweenTwoReturnsLeavesThatSaleWholeForTheResend) {
    sale(1, "T1", 500);
    sale(2, "T2", 600);
    // Refuses the second live item of store 1. The return of product 10 comes first and succeeds,
    // so there is work to undo when product 11 fails. Store 2 sells the same products but does not
    // meet the condition.
    sql().execute(
        "CREATE TRIGGER test_refuse_return BEFORE INSERT ON estoque FOR EACH ROW "
        "IF NEW.ID_PRODUTO = 11 AND NEW.ID_CODFIL = 1 THEN SIGNAL SQLSTATE '45000' "
        "SET MESSAGE_TEXT = 'estoque bloqueado'; END IF");
    // The order matters: sale 600 comes first, so that one sale is already finished when sale 500
    // fails.
    const auto both = cancellations({{2, 600}, {1, 500}});
    // The answer is the trigger's own message text, in place of kUpdated.
    EXPECT_EQ(record("GetCancelarVendas", both), "estoque bloqueado");
    // The sale before the failing one is cancelled; the failing one is untouched, including
    // the return of its first item.
    EXPECT_EQ(rows_of(2, 600), "C/4/2/0/0");
    // The failure of the later sale must not take back the stock of the earlier one.
    EXPECT_EQ(stock(2), "10:1=1,11:1=2,12:2=0.5");
    EXPECT_EQ(rows_of(1, 500), "F/1/0/2/1");
    // Empty, not "10:1=1": the return already made for product 10 was undone together with the
    // rest of the sale.
    EXPECT_EQ(stock(1), "");

    // The checks above are EXPECT and not ASSERT, so the trigger is dropped even when one of them
    // does not hold.
    sql().execute("DROP TRIGGER test_refuse_return");
    // The whole list is sent again, including sale 600, which is already cancelled. Its stock must
    // stay as it was while sale 500 is now carried out in full.
    EXPECT_EQ(record("GetCancelarVendas", both), kUpdated);
    EXPECT_EQ(stock(1), "10:1=1,11:1=2,12:2=0.5");
    EXPECT_EQ(stock(2), "10:1=1,11:1=2,12:2=0.5");
    EXPECT_EQ(rows_of(1, 500), "C/4/2/0/0");
}

// Eight sessions ask for the same cancellation at the same moment. One return would give product
// 10 a balance of 1 and eight would give 8, so the text checked at the end shows how often the
// stock was added.
TEST_F(SaleCancellation, SessionsCancellingOneSaleAtOnceReturnItsStockOnce) {
    constexpr int kSessions = 8;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Numbers 900, 901 and 902: every round races for a sale that has not been cancelled
        // before.
        const std::int64_t number = 900 + round;
        // Without this the balances of earlier rounds would add up and the expected text would
        // hold in the first round alone. It also means that the balance rows do not exist yet when
        // the sessions compete to write them.
        sql().execute("DELETE FROM estoque");
        sale(1, "T1", number);
        const auto list = cancellations({{1, number}});
        // Holds every thread until all eight have arrived, so that the requests overlap as closely
        // as possible. A latch cannot be reset, hence a new one in each round.
        std::latch start(kSessions);
        // Sized before the threads start: each writes its own element, so no lock is needed and
        // the vector never reallocates under them.
        std::vector<std::string> answers(kSessions);
        std::vector<std::thread> sessions;
        for (int s = 0; s < kSessions; ++s) {
            // The index is copied because the loop changes it while threads run. Everything else
            // is captured by reference, which holds since the threads are joined before the
            // round's variables go out of scope.
            sessions.emplace_back([&, s] {
                HttpClient c(port_);
                start.arrive_and_wait();
                answers[static_cast<std::size_t>(s)] = record(c, "GetCancelarVendas", list);
            });
        }
        for (auto& t : sessions) t.join();
        // Sessions that find the sale already cancelled must get the same answer as the one that
        // cancelled it.
        for (const auto& a : answers) EXPECT_EQ(a, kUpdated);
        EXPECT_EQ(stock(1), "10:1=1,11:1=2,12:2=0.5");
    }
}

TEST_F(SaleCancellation, InvoiceDataGoesToTheHeaderOfThatStoreNumberAndKey) {
    // The two headers agree in key and number and differ in the store, so the store has to take
    // part in the match.
    sql().execute(
        "INSERT INTO venda (CODEMP, CHAVE, COD_VENDA) VALUES (1, 'T1', 500), "
        "(2, 'T1', 500)");
    // The second row names sale 501, which has no header. It must be passed over without failing
    // the call and without adding a header.
    const auto list = dataset_list_json(
        {{"CODEMP", dataset::DataType::Int32},
         {"COD_VENDA", dataset::DataType::Int64},
         {"CHAVE", dataset::DataType::AnsiString, 60},
         {"DATASAID", dataset::DataType::DateTime},
         {"NUMERO_PROTOCOLO", dataset::DataType::AnsiString, 30},
         {"situacao_nota", dataset::DataType::AnsiString, 30},
         {"AMBIENTE", dataset::DataType::AnsiString, 10},
         {"vCHAVEXML", dataset::DataType::AnsiString, 60},
         {"digito_chave_acesso", dataset::DataType::AnsiString, 5},
         {"NUNFCE", dataset::DataType::Int32},
         {"XML_NFCE", dataset::DataType::AnsiString, 200},
         {"XML_NFCE_CONT", dataset::DataType::AnsiString, 200},
         {"cSTAT", dataset::DataType::Int32}},
        {{"1", "500", "T1", "2026-03-04 10:00:00", "P1", "AUTORIZADA", "1", "KEY", "7", "12",
          "<nfe/>", "", "100"},
         {"1", "501", "T1", "2026-03-04 10:00:00", "P2", "", "", "", "", "1", "", "", "1"}});
    EXPECT_EQ(record("GetAtualizarVendas", list), kUpdated);
    auto rows = sql().fetch_all(
        "SELECT CODEMP, NUMERO_PROTOCOLO, NUNFCE, XML_NFCE, cSTAT, DATASAID, "
        "DATA_SINCRONIZACAO = CURDATE() FROM venda ORDER BY CODEMP");
    // Still the two headers inserted above. The indexes below rely on the order by store: row 0 is
    // store 1, row 1 is store 2.
    ASSERT_EQ(rows.rows.size(), 2u);
    EXPECT_EQ(rows.rows[0][1], db::Value("P1"));
    // NUNFCE is declared Int32 in the list but compared as text here, whereas cSTAT is compared as
    // a number.
    EXPECT_EQ(rows.rows[0][2], db::Value("12"));
    EXPECT_EQ(rows.rows[0][3], db::Value("<nfe/>"));
    EXPECT_EQ(rows.rows[0][4], db::Value(100));
    EXPECT_EQ(rows.rows[0][5].to_string(), "2026-03-04 10:00:00");
    EXPECT_EQ(rows.rows[0][6], db::Value(1));
    EXPECT_TRUE(rows.rows[1][1].is_null());  // the other store's sale of that number and key
}

}  // namespace
}  // namespace quorvi::test
