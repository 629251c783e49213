// Consignments: headers with keys of the server's making, items under the header their call
// wrote, both or neither stored, and the coupon recorded later.
#include <gtest/gtest.h>

#include <latch>
#include <thread>

#include "sales_fixture.h"

namespace quorvi::test {
namespace {

// Each entry is a one-letter type code, a colon and a column name; entries are separated by
// spaces. The names must be those used as keys in the Cells rows below.
const auto kHeader = columns_of(
    "D:DATA T:HORA T:VENDEDOR F:REFERENCIAS F:PECAS I:CODCLI I:USUARIO D:VENCIMENTO F:SUBTOTAL "
    "F:TOTAL F:DESCP F:DESVLR F:ACRES F:ACRESVLR T:OBS T:OBS1 T:SITUACAO I:CODEMP I:CAIXA "
    "I:CAIXASEQ T:TERMINAL D:VALIDADE");
const auto kItem = columns_of(
    "I:ITEM T:REFERENCIA I:CODI T:CODALT T:NOME F:QUANTIDADE F:VLRUNIT F:VLRTOTAL F:ESTOQUE "
    "F:DESCP F:VLRDESC I:CODLOC T:CODIGO F:VLRTOTLIQ T:TABELA T:OBSITEM");
// Both lists of the call that records the coupon use these columns, in place of the header and
// item columns.
const auto kSituation = columns_of("I:ID I:CCF T:SITUACAO");

// Gives just part of kHeader's columns. USUARIO is among those left out, and the first test
// expects the stored USUAR to be NULL because of it.
Cells header(int customer) {
    return {
        {"DATA", "2026-12-15"}, {"HORA", "09:00:00"},        {"CODCLI", std::to_string(customer)},
        {"TOTAL", "50"},        {"SITUACAO", "A"},           {"CODEMP", "1"},
        {"TERMINAL", "T1"},     {"VENCIMENTO", "2027-01-15"}};
}

// Items named after the customer they are meant for.
std::vector<Cells> items(int customer, int count) {
    // The products are 11, 12 and so on, and customer 7 gives the name "PARA 7". The name travels
    // with the item into the table, which lets a test compare it with the customer of the header
    // the item ended up under.
    std::vector<Cells> out;
    for (int i = 1; i <= count; ++i)
        out.push_back({{"ITEM", std::to_string(i)},
                       {"CODI", std::to_string(10 + i)},
                       {"NOME", "PARA " + std::to_string(customer)},
                       {"QUANTIDADE", "1"}});
    return out;
}

// The two helpers named record hide the one other tests call with a method name, so in this class
// the first text argument is the operation code, not a method.
class Consignment : public SalesFixture {
  protected:
    // Takes the client as an argument so that every thread can use its own; the other overload
    // uses the fixture's shared client.
    std::string record(HttpClient& c, const std::string& tipo, const std::string& headers,
                       const std::string& item_list) {
        // The code must arrive as a JSON string, hence the quotes. Nothing is escaped, which is
        // enough for the single letters used here.
        return post_text(c, "GetGravaConsignacao", {"\"" + tipo + "\"", headers, item_list});
    }
    std::string record(const std::string& tipo, const std::string& headers,
                       const std::string& item_list) {
        return record(client(), tipo, headers, item_list);
    }
};

// Sends two headers in one call, so that "the last one written" can be told from the first, and
// then items with no header at all.
TEST_F(Consignment, ItemsGoUnderTheLastHeaderTheCallWrote) {
    EXPECT_EQ(record("I", list_of(kHeader, {header(7), header(8)}), list_of(kItem, items(8, 3))),
              kUpdated);
    auto headers = sql().fetch_all(
        "SELECT ID, CHAVE, LENGTH(CHAVE), DTCANCEL, USUAR FROM conseguinacao ORDER BY ID");
    ASSERT_EQ(headers.rows.size(), 2u);
    // The test sent no key, yet both headers have one of 36 characters, and the two keys differ.
    EXPECT_EQ(headers.rows[0][2], db::Value(36));
    EXPECT_EQ(headers.rows[1][2], db::Value(36));
    EXPECT_NE(headers.rows[0][1], headers.rows[1][1]);
    EXPECT_TRUE(headers.rows[1][3].is_null());
    EXPECT_TRUE(headers.rows[1][4].is_null());
    // The items must repeat the key of their header as well as its ID. MIN over the comparison is
    // 1 only if it holds for every item, as a single mismatch would bring it down to 0.
    auto stored = sql().fetch_all(
        "SELECT COUNT(*), MIN(I.ID_CONSIGNACAO), MIN(I.CHAVE = C.CHAVE) FROM consig_itens I "
        "JOIN conseguinacao C ON C.ID = I.ID_CONSIGNACAO WHERE C.CODCLI = 8");
    EXPECT_EQ(stored.rows[0][0], db::Value(3));
    EXPECT_EQ(stored.rows[0][1], headers.rows[1][0]);
    EXPECT_EQ(stored.rows[0][2], db::Value(1));

    // Items sent without a header go under the newest consignment.
    EXPECT_EQ(record("I", list_of(kHeader, {}), list_of(kItem, items(1, 1))), kUpdated);
    // The three items from before plus the new one. Its name says customer 1, but without a header
    // in its call it joins customer 8, whose header was written last.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM consig_itens I JOIN conseguinacao C ON "
                     "C.ID = I.ID_CONSIGNACAO AND C.CHAVE = I.CHAVE WHERE C.CODCLI = 8"),
              db::Value(4));
}

// Two calls that fail in different ways are followed by one that succeeds. The tables are counted
// after both failures, so neither may have left a header or an item.
TEST_F(Consignment, AFailedCallStoresNothing) {
    const auto headers = list_of(kHeader, {header(7)});
    // rfind with position 0 can match only at the very start, so the result 0 means that the
    // answer begins with this text. What follows it is left open.
    EXPECT_EQ(record("I", headers, list_of(kItem, items(7, 2), 2)).rfind("Assertion failure", 0),
              0u);
    // Refuses the second item, at a point where the header and the first item have been accepted
    // and must be undone.
    sql().execute(
        "CREATE TRIGGER test_refuse_consig_item BEFORE INSERT ON consig_itens FOR EACH ROW "
        "IF NEW.ITEM = 2 THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'item recusado'; "
        "END IF");
    EXPECT_EQ(record("I", headers, list_of(kItem, items(7, 2))), "item recusado");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM conseguinacao"), db::Value(0));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM consig_itens"), db::Value(0));
    sql().execute("DROP TRIGGER test_refuse_consig_item");
    EXPECT_EQ(record("I", headers, list_of(kItem, items(7, 2))), kUpdated);
    // Exactly one header: the failed calls with the same content have added nothing to it.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM conseguinacao"), db::Value(1));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM consig_itens"), db::Value(2));
}

TEST_F(Consignment, TheCouponAndSituationAreRecordedFromBothLists) {
    // The third row is named in neither list and must keep its NULLs.
    sql().execute("INSERT INTO conseguinacao (ID, CHAVE) VALUES (1, 'A'), (2, 'B'), (3, 'C')");
    EXPECT_EQ(record("A", list_of(kSituation, {{{"ID", "1"}, {"CCF", "11"}, {"SITUACAO", "F"}}}),
                     list_of(kSituation, {{{"ID", "2"}, {"CCF", "22"}, {"SITUACAO", "D"}}})),
              kUpdated);
    // CONCAT with a NULL argument is NULL and GROUP_CONCAT leaves NULLs out, so without COALESCE
    // the untouched row would vanish from the text and not read "3:--".
    EXPECT_EQ(scalar("SELECT GROUP_CONCAT(CONCAT(ID, ':', COALESCE(CCF, '-'), COALESCE(SITUACAO, "
                     "'-')) ORDER BY ID) FROM conseguinacao"),
              db::Value("1:11F,2:22D,3:--"));
    // An unknown code must not be answered as a success; the exact answer is not fixed here.
    EXPECT_NE(record("X", list_of(kSituation, {{{"ID", "1"}}}), list_of(kSituation, {})), kUpdated);
}

TEST_F(Consignment, SessionsRecordingAtOnceKeepEachCustomersItems) {
    constexpr int kSessions = 8;
    std::latch start(kSessions);
    std::vector<std::string> answers(kSessions);
    std::vector<std::thread> sessions;
    for (int s = 0; s < kSessions; ++s) {
        sessions.emplace_back([&, s] {
            // Customers 100 to 107, one for each session. The lists are prepared before the latch,
            // so that building them does not spread out the requests.
            const int customer = 100 + s;
            const auto h = list_of(kHeader, {header(customer)});
            const auto i = list_of(kItem, items(customer, 4));
            HttpClient c(port_);
            start.arrive_and_wait();
            answers[static_cast<std::size_t>(s)] = record(c, "I", h, i);
        });
    }
    for (auto& t : sessions) t.join();
    for (const auto& a : answers) EXPECT_EQ(a, kUpdated);
    // An item counts only if its header has the same key and its name fits that header's customer.
    // With 8 sessions of 4 items that gives 32; an item that landed under another session's header
    // would lower the count.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM consig_itens I JOIN conseguinacao C ON "
                     "C.ID = I.ID_CONSIGNACAO AND C.CHAVE = I.CHAVE WHERE I.NOME = "
                     "CONCAT('PARA ', C.CODCLI)"),
              db::Value(4 * kSessions));
}

}  // namespace
}  // namespace quorvi::test
