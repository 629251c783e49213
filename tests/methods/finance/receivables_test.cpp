// Receivables through HTTP: the search, a customer's position and balances, maintenance and
// the school charges.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <utility>

#include "dataset/dataset_list.h"
#include "finance_fixture.h"

namespace quorvi::test {
namespace {

using Keys = std::vector<std::string>;

// Clears the tables for each test but leaves seed() to the tests that want it, because the
// maintenance and school tests count or create rows of their own.
class Receivables : public FinanceTest {
  protected:
    void SetUp() override {
        FinanceTest::SetUp();
        clear({"receber", "cliente", "vendedor", "eventos", "eventos_tipo", "eventos_turma",
               "eventos_curso", "turmas", "turmas_alunos"});
    }
    // Receivables of customer 5 relative to today.
    void seed() {
        sql().execute("INSERT INTO cliente (CODICLI, NOME) VALUES (5, 'MARIA')");
        sql().execute("INSERT INTO vendedor (CODVEN, VENDEDOR, NOME) VALUES (1, '01', 'JOAO')");
        // Each row covers one state: 1 is partly paid and ten days late, 2 is due today with a
        // NULL CANCEL that must count as not cancelled, 3 is settled, 4 has nothing owing but is
        // not marked settled, and 5 is cancelled. Dates are relative to the database's today, so
        // the days late stay the same on any day.
        sql().execute(
            "INSERT INTO receber (CONTROLE, CODCLI, NUMDOC, CODTIPO, DATALANC, DTVENC, SALDO, "
            "TIPOBAIXA, CANCEL, VENDEDOR) VALUES "
            "(1, 5, 10, '1', CURDATE() - INTERVAL 40 DAY, CURDATE() - INTERVAL 10 DAY, 60.125, "
            "'P', 'N', '01'), "
            "(2, 5, 10, '1', CURDATE() - INTERVAL 40 DAY, CURDATE(), 40.5, '', NULL, '01'), "
            "(3, 5, 11, '2', CURDATE() - INTERVAL 40 DAY, CURDATE() + INTERVAL 5 DAY, 0, 'T', "
            "'N', NULL), "
            "(4, 5, 11, '2', CURDATE() - INTERVAL 40 DAY, CURDATE() - INTERVAL 3 DAY, 0, '', "
            "'N', NULL), "
            "(5, 5, 12, '1', CURDATE() - INTERVAL 40 DAY, CURDATE() - INTERVAL 3 DAY, 99, '', "
            "'S', NULL)");
    }
    // Takes the date from the database rather than from the test process, so both agree with the
    // CURDATE() used in seed(). Negative values give past dates.
    std::string today(int days) {
        return scalar_text("SELECT CURDATE() + INTERVAL " + std::to_string(days) + " DAY");
    }
};

TEST_F(Receivables, TheSearchFiltersOpenAndSettledTitlesAndCountsDaysLate) {
    seed();
    // Sixty days either way takes in the entry dates, 40 days back, and the due dates, from 10
    // days back to 5 ahead. The other filters alone then decide the result.
    const std::string range = "/" + today(-60) + "/" + today(60) + "/";
    struct Case {
        std::string path;
        std::vector<std::string> controls, days;
    };
    // A keeps the open titles and L, in the later position, the settled ones. Title 4, with a zero
    // balance and no T, belongs to neither and appears only when that filter is empty. Rows come
    // by due date, and a title due in five days counts 0 days late, not -5. Cancelled title 5 is
    // absent throughout.
    const Case cases[] = {
        {"GetReceber/0/5/0/V//A/0" + range, {"1", "2"}, {"10", "0"}},
        {"GetReceber/0/5/0/V//L/0" + range, {"3"}, {"0"}},
        {"GetReceber/0/5/0/V///0" + range, {"1", "4", "2", "3"}, {"10", "3", "0", "0"}},
        {"GetReceber/0/0/11/L/2//0" + range, {"4", "3"}, {"3", "0"}},
        {"GetReceber/2/0/0/L///0" + range, {"2"}, {"0"}},
        {"GetReceber/0/5/0/P///0" + range, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto ds = query(c.path);
        EXPECT_EQ(column(ds, "CONTROLE"), c.controls);
        EXPECT_EQ(column(ds, "QtDia"), c.days);
    }
    EXPECT_EQ(column(query("GetReceber/1/0/0/V///0" + range), "Nome_Cliente"),
              std::vector<std::string>{"MARIA"});
    // An unknown date type is refused with an error that names the value received.
    const auto bad = get("GetReceber/0/5/0/X///0" + range);
    EXPECT_NE(bad.body.find("TipoData 'X'"), std::string::npos) << bad.body;
}

// The search answers under its own dataset name, beside the work query: the session's last
// search, which GetResumoCaixa runs again, stays the one before it.
TEST_F(Receivables, TheSearchIsNamedAfterItsQueryAndLeavesTheLastSearchAlone) {
    seed();
    // One client makes all three calls, because the last search is remembered per session.
    HttpClient terminal(port_);
    // The names of the answer's datasets, and the receivables of the only one.
    const auto answer = [&](const std::string& path) {
        const HttpResponse r = terminal.call("/datasnap/rest/TSM/" + path);
        const auto body = nlohmann::ordered_json::parse(r.body, nullptr, false);
        // Parsing is set not to throw, so an unusable answer comes here. Its raw body is returned
        // in place of the dataset names, and the failed comparison then prints what the server
        // said.
        if (!body.is_object() || !body.contains("result")) return std::pair{Keys{r.body}, Keys{}};
        Keys names;
        for (const auto& item : dataset::read_dataset_list(body["result"][0]).items)
            names.push_back(item.name);
        const auto ds = datasets_of(r);
        // Keys are read only when there is exactly one dataset. Any other number gives an empty
        // list, which matches none of the expectations below.
        return std::pair{names, ds.size() == 1 ? column(ds[0], "CONTROLE") : Keys{}};
    };
    const std::string range = "/" + today(-60) + "/" + today(60) + "/";
    const std::string repeat = "GetResumoCaixa/1/1/1/2026-01-01/";

    // This query must run first: it becomes the session's last search, and the receivables search
    // after it must not replace it.
    const auto position = answer("ClientePosicao/5/");
    EXPECT_EQ(position, (std::pair{Keys{"Q"}, Keys{"1", "2"}}));
    EXPECT_EQ(answer("GetReceber/0/5/0/V///0" + range),
              (std::pair{Keys{"qryBuscaReceber"}, Keys{"1", "4", "2", "3"}}));
    // Had the receivables search been remembered, this would return its name and four titles
    // instead of titles 1 and 2.
    EXPECT_EQ(answer(repeat), position);
}

TEST_F(Receivables, PositionAndBalancesCountOnlyOpenTitles) {
    seed();
    // Only titles 1 and 2 still have a balance and are neither settled nor cancelled.
    const auto position = query("ClientePosicao/5/");
    EXPECT_EQ(column(position, "CONTROLE"), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(column(position, "Nome_Vendedor"), (std::vector<std::string>{"JOAO", "JOAO"}));
    // Due today is not yet overdue.
    EXPECT_EQ(body("ReceberVencidas/5/"), R"({"result":[60.125]})");
    // Title 2, due today, is counted here, so the two balances share no title and together cover
    // the whole position.
    EXPECT_EQ(body("ReceberAVencer/5/"), R"({"result":[40.5]})");
    // With everything cancelled the sums run over no rows, and the answers must be 0 rather than
    // null.
    sql().execute("UPDATE receber SET CANCEL = 'S'");
    EXPECT_EQ(query("ClientePosicao/5/").row_count(), 0u);
    EXPECT_EQ(body("ReceberVencidas/5/"), R"({"result":[0]})");
    EXPECT_EQ(body("ReceberAVencer/5/"), R"({"result":[0]})");
}

TEST_F(Receivables, MaintenanceWritesAmountsExactlyAndTheDatabaseNumbers) {
    const auto columns =
        columns_of("receber", {"ID_TERMINAL", "CHAVE", "ATUALIZADO", "DTHR_ALTERACAO", "rDISPFIN"});
    // An existing row 900 makes the number sent with the insert a taken one. Success then shows
    // that the server did not use it.
    sql().execute("INSERT INTO receber (CONTROLE) VALUES (900)");
    EXPECT_EQ(write("GetInsDelReceber", "I", columns,
                    {row_of(columns, {{"CONTROLE", "900"},
                                      {"CODCLI", "5"},
                                      {"CODTIPO", "12"},
                                      {"VRPREV", "0.1"},
                                      {"SALDO", "1234567890.125"},
                                      {"DTVENC", "2026-05-01 00:00:00"},
                                      {"CODCOO", "007"},
                                      {"JURRET", "2.5"}})}),
              "Registro Atualizado");
    const std::string id = scalar_text("SELECT MAX(CONTROLE) FROM receber");
    EXPECT_NE(id, "900") << "the database chooses the number";
    // The large balance keeps all its digits and its three decimals, CODCOO keeps its leading
    // zeros because it is text, and QTDIAATRA, which was not sent, is stored as zero.
    EXPECT_EQ(scalar_text("SELECT CONCAT_WS('|', VRPREV, SALDO, CODTIPO, CODCOO, JURRET, "
                          "QTDIAATRA, DTVENC) FROM receber WHERE CONTROLE = " +
                          id),
              "0.100|1234567890.125|12|007|2.500|0.000|2026-05-01");
    // Settling is an update with the client's own figures.
    EXPECT_EQ(write("GetInsDelReceber", "A", columns,
                    {row_of(columns, {{"CONTROLE", id},
                                      {"CODCLI", "5"},
                                      {"VRPREV", "0.1"},
                                      {"VRPAGO", "0.1"},
                                      {"SALDO", "0"},
                                      {"TIPOBAIXA", "T"}})}),
              "Registro Atualizado");
    EXPECT_EQ(scalar_text("SELECT CONCAT_WS('|', VRPAGO, SALDO, TIPOBAIXA) FROM receber WHERE "
                          "CONTROLE = " +
                          id),
              "0.100|0.000|T");
    // CH is not a number, so the insert must be refused as a whole. The count stays at two: row
    // 900 and the one inserted above.
    const auto refused = write("GetInsDelReceber", "I", columns,
                               {row_of(columns, {{"CODCLI", "5"}, {"CODTIPO", "CH"}})});
    EXPECT_NE(refused, "Registro Atualizado");
    EXPECT_EQ(scalar_text("SELECT COUNT(*) FROM receber"), "2");
    // The delete needs only CONTROLE and must leave row 900 in place.
    EXPECT_EQ(write("GetInsDelReceber", "D", columns, {row_of(columns, {{"CONTROLE", id}})}),
              "Registro Atualizado");
    EXPECT_EQ(scalar_text("SELECT COUNT(*) FROM receber"), "1");
}

TEST_F(Receivables, SchoolChargesReachEnrolledStudentsOfTheClassOrCourse) {
    sql().execute(
        "INSERT INTO cliente (CODICLI, NOME, CPF) VALUES (1, 'ALUNO A', ''), (2, 'ALUNO B', ''), "
        "(3, 'MAE', '111'), (4, 'ALUNO C', '')");
    sql().execute("INSERT INTO eventos_tipo (ID, DESCRICAO) VALUES (1, 'MENSALIDADE')");
    sql().execute(
        "INSERT INTO eventos (ID, ID_EVENTO_TIPO, DESCRICAO, VALOR) VALUES (1, 1, 'MARCO', 300), "
        "(2, 1, 'MATERIAL', 50)");
    sql().execute("INSERT INTO turmas (ID, ID_CURSO) VALUES (10, 7), (11, 7)");
    // Student A is enrolled in class 10, student B is pre-enrolled in class 11, and student C's
    // enrolment in class 10 is cancelled. All three have the same responsible person.
    sql().execute(
        "INSERT INTO turmas_alunos (ID, ID_TURMA, ID_ALUNO, ID_RESPONSAVEL, SITUACAO) VALUES "
        "(100, 10, 1, 3, 'MAT'), (101, 11, 2, 3, 'PRE'), (102, 10, 4, 3, 'CAN')");
    // MARCO is charged to class 10 alone, while MATERIAL is charged to course 7, to which both
    // classes belong.
    sql().execute("INSERT INTO eventos_turma (ID_TURMA, ID_EVENTO) VALUES (10, 1)");
    sql().execute("INSERT INTO eventos_curso (ID_CURSO, ID_EVENTO) VALUES (7, 2)");

    // Enrolment 100 gets both charges, one through its class and one through its course. Enrolment
    // 101 gets only the course charge, and the cancelled 102 gets none.
    auto ds = query("getGera_Boletos//");
    std::vector<std::string> pairs;
    for (std::size_t r = 0; r < ds.row_count(); ++r) {
        pairs.push_back(column(ds, "MATRICULA")[r] + ":" + column(ds, "DESCRICAO")[r] + ":" +
                        column(ds, "TIPO")[r] + ":" + column(ds, "RESPONSAVEL")[r]);
    }
    // Sorting makes the comparison independent of the order in which the server returns the
    // charges.
    std::sort(pairs.begin(), pairs.end());
    EXPECT_EQ(pairs,
              (std::vector<std::string>{"100:MARCO:MENSALIDADE:MAE", "100:MATERIAL:MENSALIDADE:MAE",
                                        "101:MATERIAL:MENSALIDADE:MAE"}));
    // The argument decodes to "E.VALOR > 100", which keeps MARCO at 300 and drops MATERIAL at 50.
    ds = query("getGera_Boletos/E.VALOR%20%3E%20100/");
    EXPECT_EQ(column(ds, "MATRICULA"), std::vector<std::string>{"100"});
}

}  // namespace
}  // namespace quorvi::test
