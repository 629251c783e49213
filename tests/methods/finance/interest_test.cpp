// Interest on open receivables through HTTP, against hand-computed figures.
#include <gtest/gtest.h>

#include "finance_fixture.h"

namespace quorvi::test {
namespace {

class Interest : public FinanceTest {
  protected:
    void SetUp() override {
        FinanceTest::SetUp();
        clear({"receber", "cliente"});
        sql().execute(
            "INSERT INTO cliente (CODICLI, TEMJURO) VALUES (1, 'S'), (2, 'N'), (3, NULL)");
    }
    std::string figures(int id) {
        return scalar_text(
            "SELECT CONCAT_WS('/', COALESCE(JUROS, '-'), COALESCE(VRCORRIGIDO, '-'), "
            "COALESCE(QTDIAATRA, '-')) FROM receber WHERE CONTROLE = " +
            std::to_string(id));
    }
};

TEST_F(Interest, SimpleDailyInterestFromTheBaseDate) {
    // Reference date 2026-03-11, grace 5 days, 6 % a month (0.2 % a day).
    struct Case {
        int customer;
        std::string saldo, dtvenc, dtbase, jurret, flagjur, expected;
    };
    const Case cases[] = {
        {1, "100", "'2026-03-01'", "'2026-03-01'", "0", "'S'", "2.000/102.000/10.000"},
        {1, "100", "'2026-03-01'", "'2026-03-01'", "50", "NULL", "1.000/101.000/10.000"},
        {1, "100", "'2026-03-12'", "'2026-03-12'", "0", "NULL", "0.000/100.000/-1.000"},
        {1, "100", "'2026-03-06'", "'2026-03-06'", "0", "NULL", "0.000/100.000/5.000"},
        // Its own base date after the due date: one day bears interest, whatever the grace.
        {3, "100", "'2026-03-01'", "'2026-03-10'", "0", "NULL", "0.200/100.200/1.000"},
        // A missing base date counts as the due date; with neither, no interest.
        {1, "50", "'2026-03-01'", "NULL", "0", "NULL", "1.000/51.000/10.000"},
        {1, "50", "'2026-03-04'", "'1899-12-30'", "0", "NULL", "0.700/50.700/7.000"},
        {1, "50", "NULL", "NULL", "0", "NULL", "0.000/50.000/0.000"},
        {1, "0.333", "'2026-02-01'", "'2026-02-01'", "0", "NULL", "0.025/0.358/38.000"},
        // Exempt titles and customers keep what they had.
        {1, "100", "'2026-03-01'", "'2026-03-01'", "0", "'N'", "9.000/9.000/9.000"},
        {2, "100", "'2026-03-01'", "'2026-03-01'", "0", "NULL", "9.000/9.000/9.000"},
    };
    int id = 0;
    for (const auto& c : cases) {
        sql().execute(
            "INSERT INTO receber (CONTROLE, CODCLI, SALDO, DTVENC, DTBASE, JURRET, FLAGJUR, "
            "DATALANC, JUROS, VRCORRIGIDO, QTDIAATRA) VALUES (" +
            std::to_string(++id) + ", " + std::to_string(c.customer) + ", " + c.saldo + ", " +
            c.dtvenc + ", " + c.dtbase + ", " + c.jurret + ", " + c.flagjur +
            ", '2026-03-01', 9, 9, 9)");
    }
    // Multa is accepted and charges nothing.
    EXPECT_EQ(body("CalcularJuros/2026-03-01/2026-03-01/2026-03-11//L//0/0/5/6/2/"),
              R"({"result":[]})");
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i + 1);
        EXPECT_EQ(figures(static_cast<int>(i + 1)), cases[i].expected);
    }
}

TEST_F(Interest, RatesSelectionAndRefusals) {
    sql().execute(
        "INSERT INTO receber (CONTROLE, CODCLI, SALDO, DTVENC, DTBASE, DATALANC, CODTIPO, NUMDOC, "
        "CODEMP) VALUES (1, 1, 1000, '2026-03-01', '2026-03-01', '2026-02-01', '3', 77, '4'), "
        "(2, 1, 1000, '2026-03-01', '2026-03-01', '2026-02-01', '4', 77, '4')");
    // 5 % a month is 0.1667 % a day; only type 3 of document 77 is selected.
    EXPECT_EQ(body("CalcularJuros/2026-03-01/2026-03-01/2026-03-04/3/V/%2077%20/4/1/0/5/0/"),
              R"({"result":[]})");
    EXPECT_EQ(figures(1), "5.001/1005.001/3.000");
    EXPECT_EQ(figures(2), "-/-/-");

    for (const char* path : {"CalcularJuros/2026-03-01/2026-03-01/2026-03-04//X//0/0/0/5/0/",
                             "CalcularJuros/2026-03-01/2026-03-01/2026-03-04%2010:00:00//V//0/0/"
                             "0/5/0/"}) {
        SCOPED_TRACE(path);
        EXPECT_NE(body(path).find("\"error\""), std::string::npos);
    }
    EXPECT_EQ(figures(2), "-/-/-");
}

}  // namespace
}  // namespace quorvi::test
