// Cash shifts, their movements and the closing figures through HTTP.
#include <gtest/gtest.h>

#include <map>

#include "finance_fixture.h"
#include "sale_lists.h"

namespace quorvi::test {
namespace {

using dataset::DataType;
constexpr DataType kText = DataType::AnsiString;

// Fixture with empty cash, receivable and payable tables and two payment forms. Tests count and
// add up whole tables, so leftover rows would change their figures.
class Cash : public FinanceTest {
  protected:
    void SetUp() override {
        FinanceTest::SetUp();
        clear({"caixamov", "supsang", "movtobanc", "receber", "receberdetal", "pagar", "pagardetal",
               "prazo", "vendasparc", "resumocx", "ecf_fechamento"});
        // Both names of a form matter: receipts refer to it by SIGLA, such as DI, while the
        // summary shows its APELIDO, DINHEIRO, and adds receipts to the sales stored under that
        // name.
        sql().execute(
            "INSERT INTO prazo (CODI, SIGLA, APELIDO) VALUES (1, 'DI', 'DINHEIRO'), "
            "(2, 'CC', 'CARTAO')");
    }
    // The result text of a recording method, whose only parameter is its list.
    std::string record(const std::string& method, const std::vector<ColumnDef>& columns,
                       const std::vector<std::vector<std::string>>& rows) {
        // The method name travels in encoded double quotes, which is why the URL has %22 on both
        // sides.
        const auto r = client().request("POST", "/datasnap/rest/TSM/%22" + method + "%22/",
                                        list_body(dataset_list_json(columns, rows)));
        const auto body = nlohmann::json::parse(r.body);
        // An error answer has no "result". The whole body is then returned, so that the failing
        // comparison shows the server's message.
        return body.contains("result") ? body["result"][0].get<std::string>() : r.body;
    }
    // Payments of sales as a terminal sends them, with the fiscal coupon number as text.
    std::string record_payments(const std::vector<Cells>& rows) {
        std::vector<ColumnDef> columns;
        // Turns the type letters of the shared column list into dataset types. NUCOO is forced to
        // text whatever its letter: as a number, "0012" would lose its zeros and "ABC" could not
        // be sent at all.
        for (const auto& [name, type] : sale_columns(SalePart::Payment)) {
            const DataType t = name == "NUCOO" ? kText
                               : type == 'I'   ? DataType::Int32
                               : type == 'L'   ? DataType::Int64
                               : type == 'F'   ? DataType::Double
                               : type == 'D'   ? DataType::DateTime
                                               : kText;
            columns.push_back({name, t, t == kText ? 60 : 0});
        }
        std::vector<std::vector<std::string>> cells;
        for (const auto& r : rows) {
            std::vector<std::string> row;
            // Cells are looked up by name but written in the order of columns, since the list is
            // read by position.
            for (const auto& c : columns) {
                auto it = r.find(c.name);
                // "\x01" marks a cell that is not sent, which differs from one sent as an empty
                // text. A column missing from the row counts as not sent.
                std::string v = it == r.end() ? "\x01" : it->second;
                // Rows give bare dates and the column is a date with time, so midnight is added.
                // The mark for a cell not sent must stay as it is, or it would no longer be
                // recognised.
                if (c.type == DataType::DateTime && v != "\x01") v += " 00:00:00";
                row.push_back(v);
            }
            cells.push_back(std::move(row));
        }
        const auto r = client().request("POST", "/datasnap/rest/TSM/%22GetGravaVendasPagamento%22/",
                                        list_body(dataset_list_json(columns, cells)));
        return r.body;
    }
};

// Columns of a cash movement for GetSuprimento. SS tells the direction: "E" adds to SUPRIMENTO and
// "S" to SANGRIA. CXASEQ is the shift it belongs to.
const std::vector<ColumnDef> kMovement = {{"SS", kText, 1},
                                          {"DATA", DataType::DateTime},
                                          {"PAGTO", kText, 30},
                                          {"VALOR", DataType::Currency},
                                          {"OBS", kText, 35},
                                          {"CODCAI", DataType::Int32},
                                          {"CODEMP", DataType::Int32},
                                          {"CXASEQ", DataType::Int32},
                                          {"ID_ECF_MOVIMENTO", DataType::Int32}};

// Fills one shift from every source the summary draws on, adds rows that must be left out, and
// compares the result with figures added up here. The later checks reuse the same rows, so
// changing an amount affects the listings and the day's balance too.
TEST_F(Cash, TheClosingSummaryAddsUpTheShift) {
    struct Sale {
        std::int64_t number;
        std::string form, value, coupon;  // coupon "\x01": none sent
    };
    // Sales of shift 4 on register 1; "0" is a sale without a fiscal coupon.
    const Sale sales[] = {{1, "A_ZERO", "0", "0"},         {2, "DINHEIRO", "10.10", "0"},
                          {3, "DINHEIRO", "5.05", "0"},    {4, "CARTAO", "30", "0"},
                          {5, "DINHEIRO", "7.77", "0012"}, {6, "CARTAO", "12", "ABC"},
                          {7, "CARTAO", "1", "\x01"}};
    std::vector<Cells> rows;
    for (const auto& s : sales) {
        // TPDOC and NUCOO are set after payment_row has built the row, so they replace whatever it
        // put there.
        Cells row = payment_row("K", s.number, 1, "XX", s.value);
        row["TPDOC"] = s.form;
        row["NUCOO"] = s.coupon;
        rows.push_back(row);
    }
    // Same register and day, but shift 5. These 999 must be missing from the summary of shift 4,
    // yet they count in the day's balance further down.
    Cells other_shift = payment_row("K", 8, 1, "XX", "999");
    other_shift["CAIXASEQ"] = "5";
    other_shift["NUCOO"] = "0";
    rows.push_back(other_shift);
    ASSERT_EQ(record_payments(rows), R"({"result":["Registro Atualizado"]})");
    // The coupon number is kept as the text received.
    EXPECT_EQ(scalar_text("SELECT GROUP_CONCAT(CONCAT(COD_VENDA, '=', CODCOO) ORDER BY COD_VENDA) "
                          "FROM receber"),
              "1=0,2=0,3=0,4=0,5=0012,6=ABC,7=,8=0");

    // The title marked "neg" has to show as 40 under NEGOC and not as a sale. The 500 has CANCEL
    // set to "S" and must appear nowhere.
    sql().execute(
        "INSERT INTO receber (CODEMP, CODCAI, CAIXASEQ, DATALANC, TIPODOC, VRPREV, TIPTIT, "
        "CODCOO, CANCEL) VALUES ('1', '1', '4', '2026-12-15', 'CARTAO', 40, 'neg', '0', 'N'), "
        "('1', '1', '4', '2026-12-15', 'DINHEIRO', 500, '', '0', 'S')");
    // The receipt of 1000 has ORIGEM "X" and is there to be ignored; the other two, with "B", are
    // the ones that count.
    sql().execute(
        "INSERT INTO receberdetal (DTPAGTO, ORIGEM, CODEMP, CODCONTA, CAIXASEQ, CODFORM, "
        "VLRPAGTO) VALUES ('2026-12-15', 'B', 1, 1, 4, 'DI', 25.5), "
        "('2026-12-15', 'B', 1, 1, 4, 'CC', 3), ('2026-12-15', 'X', 1, 1, 4, 'DI', 1000)");
    // The last supply, 70, belongs to shift 3, so it is outside the summary but inside the day's
    // balance.
    EXPECT_EQ(record("GetSuprimento", kMovement,
                     {{"E", "2026-12-15 00:00:00", "DINHEIRO", "50", "", "1", "1", "4", "9"},
                      {"S", "2026-12-15 00:00:00", "DINHEIRO", "20.5", "", "1", "1", "4", "9"},
                      {"S", "2026-12-15 00:00:00", "CHEQUE", "5", "", "1", "1", "4", "9"},
                      {"E", "2026-12-15 00:00:00", "DINHEIRO", "70", "", "1", "1", "3", "9"}}),
              "Registro Atualizado");
    // The list has no such column, so the date is set on the server for all four rows.
    EXPECT_EQ(scalar_text("SELECT COUNT(*) FROM supsang WHERE DATA_SINCRONIZACAO = CURDATE()"),
              "4");

    // Withdrawals of shift 4 alone: the supply of 50 in the same shift is not listed.
    EXPECT_EQ(column(query("ListarSangria/2026-12-15/1/1/4/"), "VALOR"),
              (std::vector<std::string>{"20.5", "5"}));
    EXPECT_EQ(column(query("ListarTotaisRec/1/1/4/2026-12-15/"), "TOTAL").size(), 2u);
    // 25.5 + 3 = 28.5, without the 1000 of ORIGEM "X".
    EXPECT_EQ(column(query("SomaRecebidos/1/1/4/2026-12-15/"), "Total"),
              std::vector<std::string>{"28.5"});
    // Checked just for being answered; their figures are not compared.
    for (const char* path :
         {"ListarTotaisSem/1/1/4/2026-12-15/0/1/", "ListarTotaisSemGeral/1/1/4/2026-12-15/",
          "GetCaixaProd/1/1/4/2026-12-15/", "GetMovCaixa/1/1/X%25/", "GetCaixa4/1/2/3/4/"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(get(path).status, 200u);
    }

    // What the summary must show, summed here from what was sent.
    std::map<std::string, std::map<std::string, double>> expected;
    for (const auto& s : sales) {
        // Anything but "0" counts as fiscal, including "ABC" and a coupon that was not sent.
        // CARTAO therefore has 30 under VENDA and 12 + 1 = 13 under VENDAECF, and DINHEIRO has
        // 10.10 + 5.05 = 15.15 and 7.77.
        const bool fiscal = s.coupon != "0";
        expected[s.form][fiscal ? "VENDAECF" : "VENDA"] += std::stod(s.value);
    }
    expected["CARTAO"]["NEGOC"] = 40;
    expected["DINHEIRO"]["RECEB"] = 25.5;
    expected["CARTAO"]["RECEB"] = 3;
    expected["DINHEIRO"]["SUPRIMENTO"] = 50;
    expected["DINHEIRO"]["SANGRIA"] = 20.5;
    expected["CHEQUE"]["SANGRIA"] = 5;
    expected["A_ZERO"].erase("VENDA");  // a zero group adds no figure but keeps its row
    expected["A_ZERO"]["VENDA"] = 0;

    const auto ds = query("GetAtualizaCaixaRes/1/1/4/S/2026-12-15/");
    std::map<std::string, std::map<std::string, double>> shown;
    std::map<std::string, std::string> codes;
    // PAGTO and TOTAL are read although nothing is expected in them: a value in either would make
    // the number of figures differ below.
    const char* figures[] = {"VENDA", "VENDAECF",   "NEGOC",   "RECEB",
                             "PAGTO", "SUPRIMENTO", "SANGRIA", "TOTAL"};
    for (std::size_t r = 0; r < ds.row_count(); ++r) {
        const std::string type = column(ds, "TPPAGTO")[r];
        codes[type] = column(ds, "CODIGO")[r];
        for (const char* f : figures) {
            const std::string v = column(ds, f)[r];
            // An empty cell means that the summary gives no figure, which is not the same as 0, so
            // it is left out of the map.
            if (!v.empty()) shown[type][f] = std::stod(v);
        }
    }
    ASSERT_EQ(shown.size(), expected.size());
    for (const auto& [type, want] : expected) {
        SCOPED_TRACE(type);
        // The count has to be checked before the values: reading a missing figure through
        // operator[] would create it as 0 and hide that it is absent.
        ASSERT_EQ(shown[type].size(), want.size());
        for (const auto& [figure, value] : want) EXPECT_NEAR(shown[type][figure], value, 1e-9);
    }
    // Types found in the sales come first, by name. CHEQUE occurs only in a withdrawal, so it is
    // appended after them despite its letter.
    EXPECT_EQ(column(ds, "TPPAGTO"),
              (std::vector<std::string>{"A_ZERO", "CARTAO", "DINHEIRO", "CHEQUE"}));
    EXPECT_EQ(codes["CHEQUE"], "1") << "a type first seen in withdrawals counts from 1 again";
    // The summary must leave no rows behind in this table.
    EXPECT_EQ(scalar_text("SELECT COUNT(*) FROM resumocx"), "0");

    // The day's cash balance over every register: cash sales, receipts at a register, cash
    // supplies less cash withdrawals and payments.
    sql().execute("INSERT INTO pagar (DTPGTO, VRPAGO) VALUES ('2026-12-15', 8.25)");
    // 1021.92 in cash sales, 28.5 received, 8.25 paid, 120 supplied and 20.5 withdrawn make
    // 1141.67. Shift and coupon play no part here, and the card receipt of 3 is included. The
    // cheque withdrawal of 5, the cancelled 500 and the receipt with ORIGEM "X" are not.
    const double balance = (10.10 + 5.05 + 7.77 + 999) + (25.5 + 3) - 8.25 + (50 + 70) - 20.5;
    const auto answer = nlohmann::json::parse(body("GetSomaAnt/2026-12-15/"))["result"][0];
    EXPECT_NEAR(answer.get<double>(), balance, 1e-9);
    sql().execute("DELETE FROM supsang WHERE SS = 'E'");
    sql().execute("DELETE FROM receber");
    sql().execute("DELETE FROM receberdetal");
    sql().execute("DELETE FROM pagar");
    // Only the withdrawals are left. Sums over the emptied tables must count as 0, since a NULL
    // among them would turn the whole balance into NULL.
    EXPECT_EQ(body("GetSomaAnt/2026-12-15/"), R"({"result":[-20.5]})");
    // A day without any rows answers 0.
    EXPECT_EQ(body("GetSomaAnt/2026-12-16/"), R"({"result":[0]})");
}

// Columns of a shift for GetGravaMovimento, 25 by position. shift() below lists its cells in this
// same order, so the two must be changed together.
const std::vector<ColumnDef> kShift = {{"ID", DataType::Int32},
                                       {"CODFIL", DataType::Int32},
                                       {"CODCAI", DataType::Int32},
                                       {"DTAABE", DataType::DateTime},
                                       {"SEQABE", DataType::Int32},
                                       {"HORABE", kText, 8},
                                       {"USUABE", DataType::Int32},
                                       {"SITUACAO", kText, 1},
                                       {"NUM_ECF", kText, 20},
                                       {"ID_ECF_IMPRESSORA", DataType::Int32},
                                       {"ID_ECF_TURNO", DataType::Int32},
                                       {"ID_GERENTE_SUPERVISOR", DataType::Int32},
                                       {"DATFEC", DataType::DateTime},
                                       {"HORFEC", kText, 8},
                                       {"USUFEC", DataType::Int32},
                                       {"TOTAL_SUPRIMENTO", DataType::Double},
                                       {"TOTAL_SANGRIA", DataType::Double},
                                       {"TOTAL_NAO_FISCAL", DataType::Double},
                                       {"TOTAL_VENDA", DataType::Double},
                                       {"TOTAL_DESCONTO", DataType::Double},
                                       {"TOTAL_ACRESCIMO", DataType::Double},
                                       {"TOTAL_FINAL", DataType::Double},
                                       {"TOTAL_RECEBIDO", DataType::Double},
                                       {"TOTAL_TROCO", DataType::Double},
                                       {"TOTAL_CANCELADO", DataType::Double}};

// Builds one upload of a shift. Company, register and sequence are fixed, so two uploads mean the
// same shift when their opening dates agree. closed_at goes into HORFEC and total into
// TOTAL_VENDA; an empty text leaves either without a value.
std::vector<std::string> shift(const std::string& opened, const std::string& state,
                               const std::string& closed_at, const std::string& total) {
    return {"12",
            "1",
            "2",
            opened + " 00:00:00",
            "1",
            "08:00:00",
            "4",
            state,
            "ECF1",
            "3",
            "5",
            "6",
            "2026-12-15 00:00:00",
            closed_at,
            "4",
            "",
            "",
            "",
            total,
            "",
            "",
            "",
            "",
            "",
            ""};
}

TEST_F(Cash, ShiftsOpenOnceAndCloseOnLaterUploads) {
    EXPECT_EQ(record("GetGravaMovimento", kShift, {shift("2026-12-15", "A", "", "")}),
              "Registro Atualizado");
    EXPECT_EQ(record("GetGravaMovimento", kShift, {shift("2026-12-15", "F", "", "300")}),
              "Registro Atualizado");
    // Still one row after two uploads: the second closed the shift and brought the 300, the
    // opening time stayed, and the empty closing time was stored as NULL.
    EXPECT_EQ(scalar_text("SELECT CONCAT_WS('/', COUNT(*), MAX(SITUACAO), MAX(TOTAL_VENDA), "
                          "MAX(HORABE), MAX(HORFEC) IS NULL, MAX(DATA_SICRONIZACAO) = CURDATE()) "
                          "FROM caixamov"),
              "1/F/300/08:00:00/1/1");
    // A shift that is already closed still takes changes, so a terminal can send the closing time
    // and a corrected total later.
    EXPECT_EQ(record("GetGravaMovimento", kShift, {shift("2026-12-15", "F", "18:30:00", "310")}),
              "Registro Atualizado");
    EXPECT_EQ(scalar_text("SELECT CONCAT_WS('/', HORFEC, TOTAL_VENDA) FROM caixamov"),
              "18:30:00/310");
    // Another opening date is another shift.
    EXPECT_EQ(record("GetGravaMovimento", kShift, {shift("2026-12-16", "A", "", "")}),
              "Registro Atualizado");
    EXPECT_EQ(scalar_text("SELECT COUNT(*) FROM caixamov"), "2");
    // The next sequence to use: register 2 already has sequence 1 and gets 2, while register 3 has
    // no shift and starts at 1.
    EXPECT_EQ(body("UltimoCaixa/1/2/2026-12-15/"), R"({"result":[2]})");
    EXPECT_EQ(body("UltimoCaixa/1/3/2026-12-15/"), R"({"result":[1]})");
    // True for the shift of the 16th, which is still open ("A"), and false for that of the 15th,
    // which was closed ("F").
    EXPECT_EQ(body("GetVerifica_Caixa/2026-12-16/1/2/1/"), R"({"result":[true]})");
    EXPECT_EQ(body("GetVerifica_Caixa/2026-12-15/1/2/1/"), R"({"result":[false]})");
    // Both shifts opened before the date asked for, but just the later one comes back. The listing
    // after it gives both, newest first.
    EXPECT_EQ(column(query("GetBuscaCaixa/1/1/2/2026-12-31/"), "DTAABE"),
              std::vector<std::string>{"2026-12-16"});
    EXPECT_EQ(column(query("GetCaixaCont/%20%20/2/%20/0/2026-12-01/2026-12-31/"), "DTAABE"),
              (std::vector<std::string>{"2026-12-16", "2026-12-15"}));
}

// The CONTROLE sent is ignored on insert: both rows say 1, yet they become 8 and 9 because 7 was
// the highest stored.
TEST_F(Cash, PayTransfersAreNumberedAfterTheHighest) {
    sql().execute("INSERT INTO movtobanc (CONTROLE, CODFUN) VALUES (7, 1)");
    const std::vector<ColumnDef> pay = {{"CONTROLE", DataType::Int32},
                                        {"CODFUN", DataType::Int32},
                                        {"DTAPRG", DataType::DateTime},
                                        {"VLRSAL", DataType::Double},
                                        {"DSCVAL", DataType::Double}};
    EXPECT_EQ(write("GetInsDelMovToBanc", "I", pay,
                    {{"1", "2", "2026-12-05 00:00:00", "1500", "0"},
                     {"1", "3", "2026-12-05 00:00:00", "1800", "10"}}),
              "Registro Atualizado");
    EXPECT_EQ(scalar_text("SELECT GROUP_CONCAT(CONCAT(CONTROLE, ':', CODFUN) ORDER BY CONTROLE) "
                          "FROM movtobanc"),
              "7:1,8:2,9:3");
    // On delete the CONTROLE sent does count. Row 8 goes, and 7 and 9 remain.
    EXPECT_EQ(write("GetInsDelMovToBanc", "D", pay, {{"8", "", "", "", ""}}),
              "Registro Atualizado");
    EXPECT_EQ(scalar_text("SELECT COUNT(*) FROM movtobanc"), "2");
}

// GetResumoCaixa answers the session's last search again, run anew; it never repeats a write.
TEST_F(Cash, ResumoCaixaRepeatsTheSessionsLastSearchAndNeverAWrite) {
    sql().execute(
        "INSERT INTO supsang (SS, DATA, PAGTO, VALOR, CODCAI, CODEMP, CXASEQ) VALUES "
        "('S', '2026-12-15', 'DINHEIRO', 10, 1, 1, 4)");
    // Two clients stand for two sessions, so that the search remembered for one can be shown to be
    // unknown to the other.
    HttpClient terminal(port_), other(port_);
    // Collects VALOR from every row of every dataset in an answer. The column must exist, because
    // its index is used without a check.
    const auto values = [](const HttpResponse& r) {
        std::vector<double> out;
        for (const auto& ds : datasets_of(r)) {
            for (std::size_t i = 0; i < ds.row_count(); ++i)
                out.push_back(ds.row(i).original()[*ds.column_index("VALOR")].as_double());
        }
        return out;
    };
    // Nothing is stored under these arguments, so a row in the answer can come only from the
    // remembered search and not from a search with these values.
    const std::string repeat = "/datasnap/rest/TSM/GetResumoCaixa/9/9/9/2030-01-01/";

    EXPECT_NE(terminal.call(repeat).body.find("no earlier search"), std::string::npos);
    // This search is the one that the session remembers and that the calls below repeat.
    ASSERT_EQ(values(terminal.call("/datasnap/rest/TSM/ListarSangria/2026-12-15/1/1/4/")),
              std::vector<double>{10});
    // Run anew: a row stored since comes too. Another session has nothing to repeat.
    sql().execute(
        "INSERT INTO supsang (SS, DATA, PAGTO, VALOR, CODCAI, CODEMP, CXASEQ) VALUES "
        "('S', '2026-12-15', 'CHEQUE', 5, 1, 1, 4)");
    // The 5 was stored after the first search, so a copy of the earlier answer would show the 10
    // alone.
    EXPECT_EQ(values(terminal.call(repeat)), (std::vector<double>{10, 5}));
    EXPECT_NE(other.call(repeat).body.find("no earlier search"), std::string::npos);

    // A write on the work query comes between: nothing is repeated, and nothing written again.
    terminal.call("/datasnap/rest/TSM/IncluirAuditoria/A/B/C/D/E/F/G/1/1/1/");
    // Without the write in between, this call would have returned 10 and 5 again. The write makes
    // the session forget its search, so the call fails instead of returning old rows.
    const auto r = terminal.call(repeat);
    EXPECT_EQ(r.status, 500u);
    EXPECT_NE(r.body.find("no earlier search"), std::string::npos) << r.body;
}

}  // namespace
}  // namespace quorvi::test
