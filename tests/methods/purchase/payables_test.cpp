// Payables generated from a purchase entry's instalments, through HTTP: regeneration, payments
// on the spot, the refusal to drop payments made since, and eight entries generated at once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <latch>
#include <thread>

#include "purchase_fixture.h"

namespace quorvi::test {
namespace {

using dataset::DataType;

class Payables : public PurchaseFixture {
  protected:
    // Two payment terms: BOL leaves its payable open, and DIN, with TPVENC 'V', has it paid on the
    // spot. CODTIPO ends up in the payable's TIPTIT. The code XX, which one test uses, is left out
    // here so that it is unknown.
    void SetUp() override {
        PurchaseFixture::SetUp();
        sql().execute(
            "INSERT INTO prazo (CODI, SIGLA, TPVENC, CODTIPO, NOMTIPO) VALUES "
            "(1, 'BOL', '', 'B', 'BOLETO'), (2, 'DIN', 'V', 'D', 'DINHEIRO')");
    }
    // An entry with an instalment per term code, of 50, 60, 70... in that order.
    void entry(int key, int invoice, const std::vector<std::string>& terms) {
        const std::string k = std::to_string(key);
        sql().execute(
            "INSERT INTO entrada (CODENTRADA, NUMDOC, CODFOR, DATAMOV, CFO, NATOP, "
            "CODFIL) VALUES (" +
            k + ", " + std::to_string(invoice) + ", 4, '2026-03-02', '1102', 'COMPRA', 1)");
        // The sequence starts at 1 and the amount grows by 10, so the third instalment is number
        // 3, of 50 + 10 x 2 = 70. Different amounts show which instalment a payable came from.
        for (std::size_t i = 0; i < terms.size(); ++i)
            sql().execute(
                "INSERT INTO parcentrada (CODENTRA, SEQPARCE, CODIFORN, CODTPDOC, "
                "NMETPDOC, NUMEDIAS, DATAVENC, SALDOTIT, OBSERVA, PCONTA) VALUES (" +
                k + ", " + std::to_string(i + 1) + ", 4, '" + terms[i] +
                "', 'N', 30, "
                "'2026-04-01', " +
                std::to_string(50 + 10 * i) + ", 'OBS', '2.1')");
    }
    // The entry's payables as "SEQDOC:VRPREV/SALDO/VRPAGO/TIPOBAIXA/TIPTIT/QNT_PARC".
    std::string payables(int key) {
        // CONCAT_WS skips null fields but keeps empty ones, so the number of slashes matters. In
        // "1:50/50/0/B/3" TIPOBAIXA is null and has vanished, and B is TIPTIT. In "2:60/60/0//3"
        // TIPTIT is an empty string, which leaves the two slashes together. A paid row has all
        // six: "3:70/0/70/T/D/3".
        return scalar_text(
            "SELECT GROUP_CONCAT(CONCAT_WS('/', CONCAT(SEQDOC, ':', VRPREV), SALDO, "
            "VRPAGO, TIPOBAIXA, TIPTIT, QNT_PARC) ORDER BY SEQDOC SEPARATOR ' ') FROM "
            "pagar WHERE COD_ENTR = " +
            std::to_string(key));
    }
    std::string everything() {
        // A snapshot of both tables, keys included, so that rows deleted and written again with
        // the same amounts still count as a change. GROUP_CONCAT over no rows is null and makes
        // the whole CONCAT null, which the tests read as an empty string.
        return scalar_text(
            "SELECT CONCAT((SELECT GROUP_CONCAT(CONCAT_WS('/', CONTROLE, COD_ENTR, "
            "SALDO, VRPAGO) ORDER BY CONTROLE) FROM pagar), ' | ', (SELECT "
            "GROUP_CONCAT(CONCAT_WS('/', CONTROLE, SEQPAG, VLRPAGTO) ORDER BY CONTROLE, "
            "SEQPAG) FROM pagardetal))");
    }
};

TEST_F(Payables, InstalmentsBecomePayablesPaidOnTheSpotWhereTheTermSaysSo) {
    // One instalment of each kind: left open, with a term missing from prazo, and paid on the
    // spot. The unknown term still gets a payable, with an empty TIPTIT.
    entry(1, 123, {"BOL", "XX", "DIN"});
    EXPECT_EQ(body("GravaPagar/1/"), R"({"result":[]})");
    EXPECT_EQ(payables(1), "1:50/50/0/B/3 2:60/60/0//3 3:70/0/70/T/D/3");
    // The payable paid on the spot is dated by the entry's movement, 2026-03-02, and not by its
    // due date of 2026-04-01. LIVRE takes the instalment's remark.
    EXPECT_EQ(
        scalar_text("SELECT CONCAT_WS('/', CC, CCNOME, DATALANC, NUMDOC, DTVENC, DTBASE, PRZDIAS, "
                    "CODTPPD, NMETPPD, CODEMP, CODCAI, LIVRE, PCONTA, DTPGTO) FROM pagar WHERE "
                    "SEQDOC = 3"),
        "COMPR/COMPRAS/2026-03-02/123/2026-04-01/2026-04-01/30/1102/COMPRA/1/1/OBS/2.1/"
        "2026-03-02");
    const std::string paid = scalar_text("SELECT CONTROLE FROM pagar WHERE SEQDOC = 3");
    // There is no WHERE, so a payment for either of the other two instalments would show as well.
    // The last two 1s are comparisons that hold: DTACHEQ is today's date and CODPAGAR is null.
    EXPECT_EQ(
        scalar_text("SELECT CONCAT_WS('/', CONTROLE, NUMDOC, SEQDOC, SEQPAG, DATE(DTPAGTO), "
                    "CODENTR, CODIFORN, VLRPAGTO, ORIGEM, TPPAGTO, NMTPPAG, CODFORM, CODCONTA, "
                    "CAIXASEQ, DTACHEQ = CURDATE(), CODPAGAR IS NULL) FROM pagardetal"),
        paid + "/123/3/1/2026-03-02/1/4/70/B/T/TOTAL/DIN/1/1/1/1");

    // Generated again: the same payables under new keys, not twice as many.
    EXPECT_EQ(body("GravaPagar/1/"), R"({"result":[]})");
    EXPECT_EQ(payables(1), "1:50/50/0/B/3 2:60/60/0//3 3:70/0/70/T/D/3");
    EXPECT_EQ(scalar_text("SELECT COUNT(*) FROM pagardetal"), "1");
    // A new key shows that the payable was deleted and written again, not updated in place. The
    // payment made on the spot has to follow it, which the next check confirms.
    EXPECT_NE(scalar_text("SELECT CONTROLE FROM pagar WHERE SEQDOC = 3"), paid);
    EXPECT_EQ(scalar_text("SELECT CONTROLE = (SELECT CONTROLE FROM pagar WHERE SEQDOC = 3) FROM "
                          "pagardetal"),
              "1");

    // An entry without instalments loses its payables and gets none.
    sql().execute("DELETE FROM parcentrada");
    // With no instalments left this call just deletes. The payment on the spot goes too, because
    // the generation itself made it and it doesn't count as a payment made since.
    EXPECT_EQ(body("GravaPagar/1/"), R"({"result":[]})");
    EXPECT_EQ(everything(), "");
}

// An instalment as the entry screen sends it.
const std::vector<ColumnDef> kInstalment = {{"CODENTRA", DataType::Int32},
                                            {"SEQPARCE", DataType::Int32},
                                            {"NUMERDOC", DataType::Int32},
                                            {"CODIFORN", DataType::Int32},
                                            {"CODTPDOC", DataType::AnsiString, 10},
                                            {"NMETPDOC", DataType::AnsiString, 30},
                                            {"NUMEDIAS", DataType::Int32},
                                            {"DATAVENC", DataType::DateTime},
                                            {"SALDOTIT", DataType::Double},
                                            {"VLRNOTA", DataType::Double},
                                            {"BANCOCOD", DataType::AnsiString, 5},
                                            {"AGENCIA", DataType::AnsiString, 10},
                                            {"CONTA", DataType::AnsiString, 20},
                                            {"NCHEQUE", DataType::AnsiString, 20},
                                            {"OBSERVA", DataType::AnsiString, 255},
                                            {"CODEMIT", DataType::Int32},
                                            {"CODOPF", DataType::Int32},
                                            {"PCONTA", DataType::AnsiString, 20}};

// Whatever remark the entry accepted for an instalment, its payable carries whole.
TEST_F(Payables, TheInstalmentsRemarkReachesItsPayableWhole) {
    // The entry is written without instalments, because in this test they have to go through the
    // service, whose handling of the remark is what matters.
    sql().execute(
        "INSERT INTO entrada (CODENTRADA, NUMDOC, CODFOR, DATAMOV, CFO, NATOP, CODFIL) VALUES "
        "(1, 123, 4, '2026-03-02', '1102', 'COMPRA', 1)");
    // The lengths sit at likely limits. 60 and 61 expose a cut at 60 characters, and 255 fills the
    // column as declared above. The final "d" makes the loss of just the last character visible.
    const std::vector<std::string> remarks = {std::string(60, 'a'), std::string(61, 'b'),
                                              std::string(254, 'c') + "d"};
    std::vector<std::vector<std::string>> rows;
    // The third instalment is DIN, so the longest remark also goes through a payment on the spot.
    // The cells are positional and have to follow kInstalment.
    for (std::size_t i = 0; i < remarks.size(); ++i)
        rows.push_back({"1", std::to_string(i + 1), "123", "4", i == 2 ? "DIN" : "BOL", "N", "30",
                        "2026-04-01 00:00:00", "50", "150", "", "", "", "", remarks[i], "", "",
                        "2.1"});
    ASSERT_EQ(result_text(post("GetInsDelEntradaParc", "I", kInstalment, rows)), kUpdated);

    ASSERT_EQ(body("GravaPagar/1/"), R"({"result":[]})");
    for (std::size_t i = 0; i < remarks.size(); ++i) {
        SCOPED_TRACE(remarks[i].size());
        EXPECT_EQ(scalar_text("SELECT LIVRE FROM pagar WHERE COD_ENTR = 1 AND SEQDOC = " +
                              std::to_string(i + 1)),
                  remarks[i]);
    }
    // The instalment paid on the spot keeps it in its payment as well.
    EXPECT_EQ(scalar_text("SELECT OBSERVA FROM pagardetal WHERE CODENTR = 1"), remarks[2]);
}

// The layout of a payment. The tests below fill its 21 columns by position, so a change of order
// here means changing their rows as well.
const std::vector<ColumnDef> kPayment = {
    {"NUMDOC", DataType::Int32},           {"SEQDOC", DataType::Int32},
    {"CONTROLE", DataType::Int32},         {"DTPAGTO", DataType::DateTime},
    {"HORA", DataType::AnsiString, 8},     {"CODENTR", DataType::Int32},
    {"CODIFORN", DataType::Int32},         {"DTVENC", DataType::DateTime},
    {"VLRPREV", DataType::Double},         {"VLRPAGTO", DataType::Double},
    {"ORIGEM", DataType::AnsiString, 5},   {"TPPAGTO", DataType::AnsiString, 5},
    {"NMTPPAG", DataType::AnsiString, 30}, {"CODFORM", DataType::AnsiString, 10},
    {"NMEFORM", DataType::AnsiString, 30}, {"OBSERVA", DataType::AnsiString, 50},
    {"CODCONTA", DataType::Int32},         {"NMECONTA", DataType::AnsiString, 40},
    {"CAIXASEQ", DataType::Int32},         {"CODEMP", DataType::Int32},
    {"PCONTA", DataType::AnsiString, 20}};

// Two signs of a later payment must each stop a regeneration: a part payment recorded as a payment
// of its own, and a payable marked as settled.
TEST_F(Payables, PaymentsMadeSinceAreNeverDropped) {
    // Entry 1 already has a payment made on the spot. The refusal must come from the later one, as
    // the spot payment alone doesn't prevent generating again.
    entry(1, 123, {"BOL", "DIN"});
    entry(2, 124, {"BOL", "BOL"});
    ASSERT_EQ(body("GravaPagar/1/"), R"({"result":[]})");
    ASSERT_EQ(body("GravaPagar/2/"), R"({"result":[]})");

    // A part payment of entry 1's first instalment through the payment method.
    const std::string payable =
        scalar_text("SELECT CONTROLE FROM pagar WHERE COD_ENTR = 1 AND SEQDOC = 1");
    // 20 of the 50 due, so the payable is still partly open when the regeneration is tried.
    ASSERT_EQ(result_text(post("PagarDetal", "", kPayment,
                               {{"123",      "1",     payable,    "2026-03-10 00:00:00",
                                 "10:00:00", "1",     "4",        "2026-04-01 00:00:00",
                                 "50",       "20",    "B",        "P",
                                 "PARCIAL",  "DIN",   "DINHEIRO", "",
                                 "1",        "CAIXA", "1",        "1",
                                 "2.1"}})),
              kUpdated);
    // Entry 2's second payable settled by hand.
    const std::string settled =
        scalar_text("SELECT CONTROLE FROM pagar WHERE COD_ENTR = 2 AND SEQDOC = 2");
    // The payable itself is sent as fully paid, 60 with nothing left, without going through
    // PagarDetal.
    ASSERT_EQ(result_text(post("GetInsDelPagar", "B",
                               {{"CONTROLE", DataType::Int32},
                                {"VRPAGO", DataType::Double},
                                {"SALDO", DataType::Double},
                                {"DTPGTO", DataType::DateTime},
                                {"TIPOBAIXA", DataType::AnsiString, 5}},
                               {{settled, "60", "0", "2026-03-11 00:00:00", "T"}})),
              kUpdated);

    // Taken after both payments, so it holds the state that the refused calls must leave alone.
    // Since it includes the keys, a delete followed by an equal insert wouldn't pass either.
    const std::string before = everything();
    for (const char* path : {"GravaPagar/1/", "GravaPagar/2/"}) {
        SCOPED_TRACE(path);
        const std::string refused = body(path);
        EXPECT_NE(refused.find("\"error\""), std::string::npos) << refused;
        // The wording is checked too, because an error for some other reason would also leave the
        // tables unchanged.
        EXPECT_NE(refused.find("payments made since"), std::string::npos) << refused;
        EXPECT_EQ(everything(), before);
    }
}

// A payment made while the entry's payables are being generated again is never deleted. The
// regeneration is stopped between its check and its delete by a row lock the test holds on the
// payment on the spot it recorded before; the payment is sent meanwhile, and the lock let go
// once the payment has been stored or is waiting its turn.
TEST_F(Payables, APaymentMadeWhileTheyAreGeneratedAgainIsKept) {
    entry(1, 123, {"BOL", "DIN"});
    ASSERT_EQ(body("GravaPagar/1/"), R"({"result":[]})");
    const std::string payable =
        scalar_text("SELECT CONTROLE FROM pagar WHERE COD_ENTR = 1 AND SEQDOC = 1");
    // Read committed, so that only that payment's row is held, and no gap beside it.
    db::Connection holder(test_db_settings());
    // This must come before begin(), since a new session isolation level applies to transactions
    // started after it.
    holder.execute("SET SESSION TRANSACTION ISOLATION LEVEL READ COMMITTED");
    holder.begin();
    // FOR UPDATE holds the row until the rollback below. Finding exactly one row makes sure there
    // is something to hold. Without it the delete would run straight through and the test would
    // prove nothing.
    ASSERT_EQ(
        holder.fetch_all("SELECT SEQDOC FROM pagardetal WHERE CODENTR = 1 FOR UPDATE").rows.size(),
        1u);

    // Polls every 10 ms for up to 30 seconds. The condition is asked once more at the end, even
    // after it has just been true, so it has to be one that stays true once met: a statement held
    // by a lock, or a flag that is never reset.
    const auto until = [&](const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return done();
    };

    // A statement of another session of this test's database is running: one that cannot end
    // while the test holds its lock.
    const auto running = [&](const std::string& prefix) {
        // The polling session would otherwise find its own statement in the list, hence the test
        // on CONNECTION_ID(). Comparing DB keeps out sessions that work on other databases of the
        // same server.
        return sql()
                   .scalar(
                       "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE DB = "
                       "DATABASE() AND ID <> CONNECTION_ID() AND INFO LIKE :prefix",
                       {{"prefix", prefix + "%"}})
                   .int64_or(0) > 0;
    };

    std::string regenerated;
    // The call blocks until the lock is released, so it needs its own thread and its own client.
    // `regenerated` is read after the join.
    std::thread back_office([&] {
        HttpClient c(port_);
        regenerated = c.request("GET", std::string(kTsm) + "GravaPagar/1/").body;
    });
    // This mustn't be an ASSERT: leaving the function here would destroy a thread that hasn't been
    // joined, which ends the whole program.
    EXPECT_TRUE(until([&] { return running("DELETE FROM pagardetal"); }))
        << "the regeneration never reached its delete";

    // Atomic because the main thread polls it while the cashier is still running. `paid` can be a
    // plain string, as it is read after the join.
    std::atomic<bool> sent = false;
    std::string paid;
    std::thread cashier([&] {
        HttpClient c(port_);
        paid = result_text(post(c, "PagarDetal", "", kPayment,
                                {{"123",      "1",     payable,    "2026-03-10 00:00:00",
                                  "10:00:00", "1",     "4",        "2026-04-01 00:00:00",
                                  "50",       "20",    "B",        "P",
                                  "PARCIAL",  "DIN",   "DINHEIRO", "",
                                  "1",        "CAIXA", "1",        "1",
                                  "2.1"}}));
        sent = true;
    });
    // Either outcome will do: the payment got in ahead of the delete, or it waits for the named
    // lock. Releasing the row sooner could let the regeneration finish before the payment was even
    // tried.
    EXPECT_TRUE(until([&] { return sent || running("SELECT GET_LOCK"); }));
    // The rollback must come before the joins, because back_office is waiting for this row and
    // joining it first would leave both waiting.
    holder.rollback();
    back_office.join();
    cashier.join();

    // The payment must be accepted in either order, and the amount of 20 tells it apart from the
    // 60 paid on the spot.
    EXPECT_EQ(paid, kUpdated);
    EXPECT_EQ(scalar_text("SELECT COUNT(*) FROM pagardetal WHERE CODENTR = 1 AND VLRPAGTO = 20"),
              "1")
        << "the payment was deleted; GravaPagar answered " << regenerated;
    // Kept from now on too.
    EXPECT_NE(body("GravaPagar/1/").find("payments made since"), std::string::npos);
}

TEST_F(Payables, EightEntriesGeneratedAtOnceKeepTheirOwnPayments) {
    constexpr int kSessions = 8;
    // One invoice number for all, so that the payment sequence is contended as well.
    for (int s = 0; s < kSessions; ++s) entry(10 + s, 500, {"BOL", "DIN", "BOL", "DIN"});
    // The first round generates into empty tables. The other two delete and write again, so
    // deletes and inserts of different entries run against each other.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // A latch can't be reset, so each round needs a new one.
        std::latch start(kSessions);
        // Sized before the threads start, so each writes its own element and the vector never
        // reallocates under them.
        std::vector<std::string> answers(kSessions);
        std::vector<std::thread> sessions;
        for (std::size_t s = 0; s < answers.size(); ++s) {
            // s is taken by value, as it selects both the entry and the slot for the answer.
            sessions.emplace_back([&, s] {
                HttpClient c(port_);
                start.arrive_and_wait();
                answers[s] = c.request("GET", std::string(kTsm) + "GravaPagar/" +
                                                  std::to_string(10 + s) + "/")
                                 .body;
            });
        }
        for (auto& t : sessions) t.join();
        // None of the sessions may fail because of the others, for instance on a deadlock or a
        // duplicate number.
        for (const auto& a : answers) EXPECT_EQ(a, R"({"result":[]})");
        for (int s = 0; s < kSessions; ++s)
            EXPECT_EQ(payables(10 + s),
                      "1:50/50/0/B/4 2:60/0/60/T/D/4 3:70/70/0/B/4 "
                      "4:80/0/80/T/D/4");
        // Every payment belongs to a payable of its own entry and instalment.
        EXPECT_EQ(scalar_text("SELECT COUNT(*) FROM pagardetal D JOIN pagar P ON P.CONTROLE = "
                              "D.CONTROLE AND P.COD_ENTR = D.CODENTR AND P.SEQDOC = D.SEQDOC AND "
                              "P.VRPAGO = D.VLRPAGTO"),
                  "16");
        // Eight entries with two DIN instalments each make 16. The join above counts the payments
        // that match a payable, and this counts them all, so together they rule out strays left by
        // an earlier round.
        EXPECT_EQ(scalar_text("SELECT COUNT(*) FROM pagardetal"), "16");
        // The entries share invoice 500, so instalment 2 alone has eight payments, one per entry,
        // and so has instalment 4. Sixteen distinct pairs mean that no two sessions took the same
        // SEQPAG for one instalment.
        EXPECT_EQ(scalar_text("SELECT COUNT(DISTINCT SEQDOC, SEQPAG) FROM pagardetal"), "16")
            << "payments of one invoice and instalment are numbered apart";
    }
}

}  // namespace
}  // namespace quorvi::test
