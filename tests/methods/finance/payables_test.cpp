// Payables through HTTP: the payment operation, the search with the caller's comparisons, and
// the maintenance of payables and payment records.
#include <gtest/gtest.h>

#include <future>

#include "finance_fixture.h"

namespace quorvi::test {
namespace {

using dataset::DataType;
constexpr DataType kText = DataType::AnsiString;

// The order of these 21 columns is the order of the values payment() returns, because rows are
// matched to columns by position. Adding, removing or moving a column here needs the same change
// there, or later values land under the wrong names.
const std::vector<ColumnDef> kPayment = {{"NUMDOC", DataType::Int32},
                                         {"SEQDOC", DataType::Int32},
                                         {"CONTROLE", DataType::Int32},
                                         {"DTPAGTO", DataType::DateTime},
                                         {"HORA", kText, 8},
                                         {"CODENTR", DataType::Int32},
                                         {"CODIFORN", DataType::Int32},
                                         {"DTVENC", DataType::DateTime},
                                         {"VLRPREV", DataType::Double},
                                         {"VLRPAGTO", DataType::Double},
                                         {"ORIGEM", kText, 5},
                                         {"TPPAGTO", kText, 5},
                                         {"NMTPPAG", kText, 30},
                                         {"CODFORM", kText, 10},
                                         {"NMEFORM", kText, 30},
                                         {"OBSERVA", kText, 60},
                                         {"CODCONTA", DataType::Int32},
                                         {"NMECONTA", kText, 40},
                                         {"CAIXASEQ", DataType::Int32},
                                         {"CODEMP", DataType::Int32},
                                         {"PCONTA", kText, 20}};

// Builds one kPayment row. Only the payable's CONTROLE, the amount due, the amount paid and the
// settlement kind vary. Document 55 and supplier 9 stay fixed even when `payable` is "3", which is
// seeded with document 56 and supplier 8, so the expected results hold only if a payment finds its
// payable by CONTROLE.
std::vector<std::string> payment(const std::string& payable, const std::string& due,
                                 const std::string& paid, const std::string& kind) {
    return {"55",       "1",     payable,    "2026-03-10 00:00:00",
            "10:00:00", "0",     "9",        "2026-03-05 00:00:00",
            due,        paid,    "B",        kind,
            "",         "DI",    "DINHEIRO", "",
            "1",        "CAIXA", "1",        "1",
            ""};
}

// Starts each test from the same three payables and no payment records, with payables() and
// records() turning both tables into one comparable text.
class Payables : public FinanceTest {
  protected:
    void SetUp() override {
        FinanceTest::SetUp();
        clear({"pagar", "pagardetal", "cliente", "planocontas"});
        // A trigger left by an interrupted run would block updates of payable 2 in every test here
        // and make the later CREATE TRIGGER fail because the name exists.
        sql().execute("DROP TRIGGER IF EXISTS pagar_fails");
        sql().execute(
            "INSERT INTO cliente (CODICLI, NOME, TIPOFOR) VALUES (9, 'DISTRIBUIDORA', 'PRODUTOS'), "
            "(8, 'JOSE', 'PESSOAL')");
        // Payable 3 starts partly paid: 50 expected, 30 paid, 20 open. Its supplier is also of
        // another TIPOFOR and its entry date is two days later, which lets the search tests single
        // it out.
        sql().execute(
            "INSERT INTO pagar (CONTROLE, CODIFORN, NUMDOC, SEQDOC, VRPREV, SALDO, VRPAGO, "
            "VLRRECEBIDO, TIPOBAIXA, DTVENC, DATALANC, HISTORICO) VALUES "
            "(1, 9, 55, 1, 100, 100, 0, 0, '', '2026-03-05', '2026-02-01', 'A'), "
            "(2, 9, 55, 2, 80, 80, 0, 0, '', '2026-04-05', '2026-02-01', 'B'), "
            "(3, 8, 56, 1, 50, 20, 30, 30, 'P', '2026-03-20', '2026-02-03', 'C')");
    }
    void TearDown() override {
        // Runs even when a test stops early, and must come before the base class takes down what
        // sql() relies on.
        sql().execute("DROP TRIGGER IF EXISTS pagar_fails");
        FinanceTest::TearDown();
    }
    // One entry per payable in CONTROLE order, as
    // CONTROLE/VRPAGO/VLRRECEBIDO/SALDO/TIPOBAIXA/DTPGTO. CONCAT_WS drops NULL arguments, so the
    // date is coalesced to '-' to keep an unpaid payable from losing its last field.
    std::string payables() {
        return scalar_text(
            "SELECT GROUP_CONCAT(CONCAT_WS('/', CONTROLE, VRPAGO, VLRRECEBIDO, SALDO, TIPOBAIXA, "
            "COALESCE(DTPGTO, '-')) ORDER BY CONTROLE SEPARATOR ' ') FROM pagar");
    }
    // One entry per payment record, as CONTROLE/SEQPAG/CODPAGAR/VLRPAGTO, sorted by operation
    // first. A NULL amount is dropped by CONCAT_WS, which is why a record inserted without one
    // reads "3/1/4". An empty table is expected to give an empty text.
    std::string records() {
        return scalar_text(
            "SELECT GROUP_CONCAT(CONCAT_WS('/', CONTROLE, SEQPAG, CODPAGAR, VLRPAGTO) ORDER BY "
            "CODPAGAR, CONTROLE, SEQPAG SEPARATOR ' ') FROM pagardetal");
    }
};

TEST_F(Payables, PaymentsAreNumberedAndSettleTheirPayables) {
    // Operation 6 is inserted and deleted again, leaving 4 as the highest CODPAGAR in the table.
    // The next call is therefore expected to use 5, not 7.
    sql().execute("INSERT INTO pagardetal (CONTROLE, SEQPAG, CODPAGAR) VALUES (77, 1, 6)");
    sql().execute("DELETE FROM pagardetal WHERE CONTROLE = 77");  // the highest is gone
    sql().execute("INSERT INTO pagardetal (CONTROLE, SEQPAG, CODPAGAR) VALUES (3, 1, 4)");
    // The three payments travel in one call, so they share one operation number, while SEQPAG
    // counts separately for each payable.
    EXPECT_EQ(write("PagarDetal", "", kPayment,
                    {payment("1", "100", "40", "P"), payment("2", "80", "10", "T"),
                     payment("3", "20", "5", "P")}),
              "Registro Atualizado");
    // Payable 1 goes from 100 to 60 with kind P. Payable 2 is paid only 10 of 80, yet kind T
    // closes it with a zero balance. Payable 3 adds 5 to the 30 already paid and falls from 20 to
    // 15.
    EXPECT_EQ(payables(), "1/40/40/60/P/2026-03-10 2/10/10/0/T/2026-03-10 3/35/35/15/P/2026-03-10");
    // All three new records carry operation 5. Payable 3 already had SEQPAG 1 under operation 4,
    // so its new record is number 2.
    EXPECT_EQ(records(), "3/1/4 1/1/5/40 2/1/5/10 3/2/5/5");
    // The next call takes the next operation; two payments of one payable follow each other.
    EXPECT_EQ(write("PagarDetal", "", kPayment,
                    {payment("1", "60", "10.10", "P"), payment("1", "49.90", "49.90", "T")}),
              "Registro Atualizado");
    // Both payments of the second call belong to operation 6 and continue the numbering of payable
    // 1 after its first record.
    EXPECT_EQ(scalar_text("SELECT GROUP_CONCAT(CONCAT_WS('/', SEQPAG, CODPAGAR) ORDER BY SEQPAG) "
                          "FROM pagardetal WHERE CONTROLE = 1"),
              "1/5,2/6,3/6");
    // 40 + 10.10 + 49.90 adds up to exactly 100, so rounding in the sums would show here.
    EXPECT_EQ(scalar_text("SELECT CONCAT_WS('/', VRPAGO, SALDO, TIPOBAIXA) FROM pagar WHERE "
                          "CONTROLE = 1"),
              "100/0/T");
    // An empty list of payments is accepted and answered like any other success.
    EXPECT_EQ(write("PagarDetal", "", kPayment, {}), "Registro Atualizado");
}

TEST_F(Payables, AFailedOperationRecordsNothingAndAResendRecordsOnce) {
    // The trigger rejects only payable 2, which is the second row sent. The first payment has been
    // dealt with by then, so the test can tell whether the whole call is undone. SQLSTATE 45000 is
    // the general user-raised error, and its message text is what the client should receive.
    sql().execute(
        "CREATE TRIGGER pagar_fails BEFORE UPDATE ON pagar FOR EACH ROW "
        "IF NEW.CONTROLE = 2 THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'pagar bloqueado'; "
        "END IF");
    const auto rows = std::vector<std::vector<std::string>>{payment("1", "100", "40", "P"),
                                                            payment("2", "80", "10", "P")};
    const std::string before = payables();
    EXPECT_EQ(write("PagarDetal", "", kPayment, rows), "pagar bloqueado");
    // The 40 paid on payable 1 must have been rolled back together with the failed second payment.
    EXPECT_EQ(payables(), before);
    EXPECT_EQ(records(), "");
    sql().execute("DROP TRIGGER pagar_fails");
    EXPECT_EQ(write("PagarDetal", "", kPayment, rows), "Registro Atualizado");
    // The failed attempt used up no number: the resend is operation 1, and each payable has a
    // single record.
    EXPECT_EQ(records(), "1/1/1/40 2/1/1/10");
    // A total of 80 here would mean that the first attempt had also been counted.
    EXPECT_EQ(scalar_text("SELECT VRPAGO FROM pagar WHERE CONTROLE = 1"), "40");
}

// Two clients pay different payables at the same time. Numbers handed out from a stale maximum
// would repeat, and the distinct counts below would fall short.
TEST_F(Payables, ConcurrentOperationsGetTheirOwnNumbers) {
    constexpr int kCalls = 8;
    auto session = [&](const std::string& payable) {
        // Each thread needs its own client, so that the calls really overlap instead of sharing
        // one connection.
        HttpClient own(port_);
        for (int i = 0; i < kCalls; ++i) {
            const auto r = own.request(
                "POST", "/datasnap/rest/TSM/%22PagarDetal%22/",
                tipo_and_list("",
                              dataset_list_json(kPayment, {payment(payable, "100", "1", "P")})));
            EXPECT_NE(r.body.find("Registro Atualizado"), std::string::npos) << r.body;
        }
    };
    auto a = std::async(std::launch::async, session, "1");
    auto b = std::async(std::launch::async, session, "2");
    // Both threads must finish before the tables are read. get() also rethrows an exception raised
    // inside a thread.
    a.get();
    b.get();
    // Two threads of eight calls make 16 operations, so 16 different CODPAGAR values are required.
    EXPECT_EQ(scalar_text("SELECT COUNT(DISTINCT CODPAGAR) FROM pagardetal"),
              std::to_string(2 * kCalls));
    // Within each payable the SEQPAG values must differ as well, giving 16 distinct pairs.
    EXPECT_EQ(scalar_text("SELECT COUNT(DISTINCT CONTROLE, SEQPAG) FROM pagardetal"),
              std::to_string(2 * kCalls));
    // Sixteen payments of 1 plus the 30 already paid on payable 3 make 46. A lost update would
    // leave the sum lower.
    EXPECT_EQ(scalar_text("SELECT SUM(VRPAGO) FROM pagar"), std::to_string(2 * kCalls + 30));
}

std::string encoded(const std::string& text) {
    std::string out;
    for (const char byte : text) {
        // isalnum is undefined for negative values, which a plain char can hold for bytes above
        // 127.
        const auto ch = static_cast<unsigned char>(byte);
        if (std::isalnum(ch) || ch == '.' || ch == '-' || ch == '_') {
            out += static_cast<char>(ch);
        } else {
            // Room for the percent sign, two hex digits and the terminating NUL.
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", ch);
            out += hex;
        }
    }
    return out;
}

// GetPagar with every filter empty but these.
std::string search(const std::string& tipbx, const std::string& saldo,
                   const std::string& campos = "1", int order = 1, int kind = 0,
                   const std::string& tp_data = "", const std::string& dti = "") {
    // Parameters are positional, so every empty segment between slashes stands for an unused
    // filter. One slash more or less would shift all the values after it.
    return "GetPagar/0/0/0/0///" + encoded(dti) + "//" + encoded(tp_data) + "/" + encoded(tipbx) +
           "/" + encoded(saldo) + "////////" + encoded(campos) + "/" + std::to_string(order) + "/" +
           std::to_string(kind) + "/";
}

TEST_F(Payables, TheSearchAcceptsComparisonsAndRefusesAnythingElse) {
    struct Case {
        std::string tipbx, saldo;
        std::vector<std::string> controls;
    };
    // With the default order the rows come by due date: 1 (5 March), 3 (20 March), 2 (5 April). An
    // unsettled payable holds an empty TIPOBAIXA, not NULL, so IS NULL finds nothing. When both
    // comparisons are given they must both hold: "not like 'P%'" leaves 1 and 2, and "!= 100" then
    // removes 1.
    const Case accepted[] = {
        {"", "", {"1", "3", "2"}},    {"='P'", "", {"3"}},
        {"<> \"P\"", "", {"1", "2"}}, {"", "> 50", {"1", "2"}},
        {"", ">=80.0", {"1", "2"}},   {"", "< 20.5", {"3"}},
        {"LIKE 'P%'", "", {"3"}},     {"not like 'P%'", "!= 100", {"2"}},
        {"IS NOT NULL", "<= -1", {}}, {"IS NULL", "", {}},
        {"= 'it''s'", "", {}},
    };
    for (const auto& c : accepted) {
        SCOPED_TRACE(c.tipbx + " | " + c.saldo);
        EXPECT_EQ(column(query(search(c.tipbx, c.saldo)), "CONTROLE"), c.controls);
    }
    // An accepted text is one operator with one complete literal, or a NULL test. These break that
    // form in different ways: a further condition or statement, a comment, a subquery, a bare
    // name, a missing operator, an unclosed quote, trailing text or a missing operand.
    const std::string refused[] = {"= 1 OR 1=1",
                                   "= 'P' OR 'a'='a'",
                                   "= 0; DROP TABLE pagar",
                                   "= 0 -- x",
                                   "= 0 /* x */",
                                   "= (SELECT 1)",
                                   "IN (SELECT CONTROLE FROM pagar)",
                                   "= P",
                                   "'P'",
                                   "= 'P",
                                   "IS NULL 1",
                                   "= 'a' 'b'",
                                   "=",
                                   "LIKE"};
    for (const auto& text : refused) {
        // Each text is tried in both comparison parameters, since the rule must hold for the text
        // column and the numeric one alike.
        for (bool on_saldo : {false, true}) {
            SCOPED_TRACE(text);
            const auto r = get(on_saldo ? search("", text) : search(text, ""));
            EXPECT_NE(r.body.find("Invalid comparison"), std::string::npos) << r.body;
        }
    }
    EXPECT_EQ(scalar_text("SELECT COUNT(*) FROM pagar"), "3");
}

TEST_F(Payables, TheSearchNamesOnlyColumnsOfItsTables) {
    auto ds = query(search("", "", "1", 0));
    EXPECT_EQ(ds.columns.size(), 41u);
    EXPECT_EQ(column(ds, "NOME"),
              (std::vector<std::string>{"DISTRIBUIDORA", "DISTRIBUIDORA", "JOSE"}));
    // Kind 3 keeps only the payable of supplier 8, whose TIPOFOR is PESSOAL.
    EXPECT_EQ(column(query(search("", "", "CONTROLE, NOME, TIPOFOR", 2, 3)), "CONTROLE"),
              std::vector<std::string>{"3"});
    // Payables 1 and 2 were entered on 1 February, before the start date, which leaves 3, entered
    // on the 3rd.
    EXPECT_EQ(column(query(search("", "", "CONTROLE", 4, 0, "DATALANC", "2026-02-02")), "CONTROLE"),
              std::vector<std::string>{"3"});
    // HISTORICO is a real column of the table but is still refused as the date to filter by.
    for (const auto& path : {search("", "", "CONTROLE FROM pagar --"),
                             search("", "", "CONTROLE", 1, 0, "HISTORICO", "2026-01-01"),
                             search("", "", "CONTROLE", 1, 0, "DTVENC OR 1", "2026-01-01")}) {
        SCOPED_TRACE(path);
        EXPECT_NE(get(path).body.find("\"error\""), std::string::npos);
    }
}

TEST_F(Payables, MaintenanceOfPayablesAndPaymentRecords) {
    const auto columns = columns_of("pagar");
    EXPECT_EQ(write("GetInsDelPagar", "I", columns,
                    {row_of(columns, {{"CONTROLE", "1"},
                                      {"CODIFORN", "8"},
                                      {"VRPREV", "70"},
                                      {"SALDO", "70"},
                                      {"DTVENC", "2026-06-01 00:00:00"}})}),
              "Registro Atualizado");
    const std::string id = scalar_text("SELECT MAX(CONTROLE) FROM pagar");
    // The row was sent with CONTROLE 1, which already exists. A number above 3 shows that the sent
    // value was ignored.
    EXPECT_GT(std::stoi(id), 3);
    // Operation B writes the settlement fields only. The VRPREV of 1 sent along must leave the
    // stored 70 as it is.
    EXPECT_EQ(write("GetInsDelPagar", "B", columns,
                    {row_of(columns, {{"CONTROLE", id},
                                      {"VRPAGO", "70"},
                                      {"SALDO", "0"},
                                      {"DTPGTO", "2026-06-02 00:00:00"},
                                      {"TIPOBAIXA", "T"},
                                      {"VRPREV", "1"}})}),
              "Registro Atualizado");
    EXPECT_EQ(scalar_text("SELECT CONCAT_WS('/', VRPREV, VRPAGO, SALDO, TIPOBAIXA, DTPGTO) FROM "
                          "pagar WHERE CONTROLE = " +
                          id),
              "70/70/0/T/2026-06-02");

    // Two suppliers' payments under the same document number.
    const auto detail = columns_of("pagardetal");
    // Both records have document 55, sequence 1 and payment 1, so CONTROLE is all that tells them
    // apart besides the amount.
    EXPECT_EQ(write("GetInsDelPagarDetal", "I", detail,
                    {row_of(detail, {{"NUMDOC", "55"},
                                     {"SEQDOC", "1"},
                                     {"SEQPAG", "1"},
                                     {"CONTROLE", "1"},
                                     {"VLRPAGTO", "5"}}),
                     row_of(detail, {{"NUMDOC", "55"},
                                     {"SEQDOC", "1"},
                                     {"SEQPAG", "1"},
                                     {"CONTROLE", id},
                                     {"VLRPAGTO", "6"}})}),
              "Registro Atualizado");
    EXPECT_EQ(column(query("GetPagarDetal//1//55/////P/CONTROLE,VLRPAGTO/"), "VLRPAGTO"),
              std::vector<std::string>{});
    EXPECT_EQ(column(query("GetPagarDetal//1//55//////1/"), "VLRPAGTO"),
              std::vector<std::string>{"5"});
    // With CONTROLE among the columns, the delete removes only that payable's record and leaves
    // the other one with the same document key.
    EXPECT_EQ(
        write("GetInsDelPagarDetal", "D", detail,
              {row_of(detail,
                      {{"NUMDOC", "55"}, {"SEQDOC", "1"}, {"SEQPAG", "1"}, {"CONTROLE", id}})}),
        "Registro Atualizado");
    EXPECT_EQ(records(), "1/1/0/5");
    // Without CONTROLE, a row names its record by document, sequence and payment alone. The update
    // is refused on that key, while the delete accepts it.
    const std::vector<ColumnDef> document = {
        {"NUMDOC", DataType::Int32}, {"SEQDOC", DataType::Int32}, {"SEQPAG", DataType::Int32}};
    EXPECT_NE(write("GetInsDelPagarDetal", "A", document, {{"55", "1", "1"}}),
              "Registro Atualizado");
    EXPECT_EQ(write("GetInsDelPagarDetal", "D", document, {{"55", "1", "1"}}),
              "Registro Atualizado");
    EXPECT_EQ(records(), "");
    EXPECT_EQ(write("GetInsDelPagar", "D", columns, {row_of(columns, {{"CONTROLE", id}})}),
              "Registro Atualizado");
    // The inserted payable is gone and the three seeded ones remain.
    EXPECT_EQ(scalar_text("SELECT COUNT(*) FROM pagar"), "3");
}

}  // namespace
}  // namespace quorvi::test
