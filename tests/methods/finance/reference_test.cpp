// The finance reference tables and the agreements through HTTP.
#include <gtest/gtest.h>

#include "finance_fixture.h"

namespace quorvi::test {
namespace {

using dataset::DataType;

// Besides the reference tables it clears the receivable and payable ones, since their rows decide
// whether an account may be deleted and how much of a limit is used.
class Reference : public FinanceTest {
  protected:
    void SetUp() override {
        FinanceTest::SetUp();
        clear({"planocontas", "receber", "receberdetal", "pagar", "pagardetal", "cobrador", "prazo",
               "convenios", "depend_conv", "convenio"});
    }
};

// Opening of the refusal text. The server appends one entry for each kind of use, each ending in a
// carriage return, so the tests build their expected answers from this prefix.
constexpr const char* kInUse = "Impossível excluir, plano de conta possui: \r\r";

TEST_F(Reference, AnAccountInUseIsKeptAndNamedWhileTheOthersAreDeleted) {
    sql().execute(
        "INSERT INTO planocontas (ID, DESCRICAO, DEBCRED) VALUES ('1.1', 'VENDAS', 'C'), "
        "('1.2', 'SERVICOS', 'C'), ('2.1', 'FORNECEDORES', 'D'), ('2.2', 'LIVRE', 'D')");
    // Account 1.1 is used in one table, 1.2 in two and 2.1 in another, while 2.2 is used nowhere.
    sql().execute("INSERT INTO receber (PCONTA, SALDO) VALUES ('1.1', 1), ('1.2', 1)");
    sql().execute("INSERT INTO pagardetal (PCONTA) VALUES ('1.2')");
    sql().execute("INSERT INTO receberdetal (PCONTA) VALUES ('2.1')");

    struct Case {
        std::string id, answer;
    };
    // Entries for several uses follow one another in a fixed order, and an unused account gives an
    // empty text. The last id decodes to x' OR '1'='1 and must be taken as a plain value: it
    // matches no account, so the answer is empty too.
    const Case uses[] = {
        {"1.1", std::string(kInUse) + "-Receber movimento \r"},
        {"1.2", std::string(kInUse) + "-Receber movimento \r-Pagar detalhe movimento \r"},
        {"2.1", std::string(kInUse) + "-Receber detalhe movimento \r"},
        {"2.2", ""},
        {"x%27%20OR%20%271%27%3D%271", ""},
    };
    for (const auto& c : uses) {
        SCOPED_TRACE(c.id);
        const auto r = get("ConsultaExcluirPlanoConta/" + c.id + "/");
        // Comparing the parsed value avoids depending on how the server escapes the carriage
        // returns and the accented letter in its JSON.
        EXPECT_EQ(nlohmann::json::parse(r.body)["result"][0], c.answer);
    }

    const std::vector<ColumnDef> id = {{"ID", DataType::AnsiString, 20}};
    // A refused account earlier in the call is still reported, and the unused one goes.
    EXPECT_EQ(write("GetInsDelPlanoContas", "D", id, {{"1.2"}, {"2.2"}}), uses[1].answer);
    // Account 2.2 was deleted although 1.2, earlier in the same call, was refused. A refusal does
    // not undo or stop the other deletes.
    EXPECT_EQ(scalar_text("SELECT GROUP_CONCAT(ID ORDER BY ID) FROM planocontas"), "1.1,1.2,2.1");
    // When two accounts are refused in one call, the answer is the text of the last one, here 2.1.
    EXPECT_EQ(write("GetInsDelPlanoContas", "D", id, {{"1.1"}, {"2.1"}}), uses[2].answer);
    EXPECT_EQ(scalar_text("SELECT COUNT(*) FROM planocontas"), "3");

    // A use check that cannot run refuses the delete.
    sql().execute("DELETE FROM receber");
    // With receber emptied, nothing uses 1.1 any more, so only the check that fails on the absent
    // table can stop the delete.
    sql().execute("RENAME TABLE pagardetal TO pagardetal_away");
    const std::string failed = write("GetInsDelPlanoContas", "D", id, {{"1.1"}});
    // The table gets its name back before anything is asserted, because the delete below and later
    // tests need it.
    sql().execute("RENAME TABLE pagardetal_away TO pagardetal");
    EXPECT_NE(failed.find("pagardetal"), std::string::npos) << failed;
    EXPECT_EQ(scalar_text("SELECT COUNT(*) FROM planocontas WHERE ID = '1.1'"), "1");
    // The same delete now succeeds, which shows that the failed check was the only obstacle.
    EXPECT_EQ(write("GetInsDelPlanoContas", "D", id, {{"1.1"}}), "Registro Atualizado");
    EXPECT_EQ(scalar_text("SELECT COUNT(*) FROM planocontas WHERE ID = '1.1'"), "0");
}

TEST_F(Reference, SearchesFilterByTheirTextsAndNamedColumns) {
    sql().execute(
        "INSERT INTO planocontas (ID, DESCRICAO, DEBCRED) VALUES ('1.1', 'VENDAS', 'C'), "
        "('1.2', 'SERVICOS', 'C'), ('2.1', 'FORNECEDORES', 'D')");
    // The digits 843 occur in a different phone column for each of the first three collectors and
    // in none of the fourth's.
    sql().execute(
        "INSERT INTO cobrador (CODI, NOME, FONE1, FONE2, CELULAR) VALUES "
        "(1, 'ANA', '8431', '', ''), (2, 'BIA', '', '998431', ''), (3, 'CAIO', '', '', '78431'), "
        "(4, 'DUDA', '1111', '2222', '3333')");
    struct Case {
        std::string path, column;
        std::vector<std::string> values;
    };
    // For accounts, C or D filters by DEBCRED, while X or an empty value returns both kinds.
    // "1.%25" decodes to the pattern "1.%", and VIC is found in the middle of SERVICOS. For
    // collectors, 843 is looked for inside all three phone columns, and a code given as well
    // narrows the result to CAIO.
    const Case cases[] = {
        {"getPlanoContas///*/X/", "ID", {"1.1", "1.2", "2.1"}},
        {"getPlanoContas///ID/D/", "ID", {"2.1"}},
        {"getPlanoContas/1.%25//ID,DESCRICAO/C/", "DESCRICAO", {"VENDAS", "SERVICOS"}},
        {"getPlanoContas//VIC/*//", "ID", {"1.2"}},
        {"getCobrador/////NOME/", "NOME", {"ANA", "BIA", "CAIO", "DUDA"}},
        {"getCobrador////843/NOME/", "NOME", {"ANA", "BIA", "CAIO"}},
        {"getCobrador/3///843/NOME/", "NOME", {"CAIO"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(column(query(c.path), c.column), c.values);
    }
    // A column list is names of the table and nothing else.
    for (const char* campos : {"ID%3B%20DROP%20TABLE%20planocontas", "(SELECT%201)", "NOPE"}) {
        const auto r = get(std::string("getPlanoContas///") + campos + "//");
        EXPECT_NE(r.body.find("\"error\""), std::string::npos) << r.body;
    }
    // The accounts are still there after the column list that carried a DROP TABLE.
    EXPECT_EQ(scalar_text("SELECT COUNT(*) FROM planocontas"), "3");
}

TEST_F(Reference, WritesKeepTheirRowsByKey) {
    const auto term = columns_of("prazo");
    EXPECT_EQ(
        write(
            "GetInsDelPrazo", "I", term,
            {row_of(
                term,
                {{"CODI", "7"}, {"SIGLA", "DI"}, {"APELIDO", "DINHEIRO"}, {"ACRESCFIN", "1.5"}})}),
        "Registro Atualizado");
    EXPECT_EQ(write("GetInsDelPrazo", "A", term,
                    {row_of(term, {{"CODI", "7"}, {"SIGLA", "DI"}, {"APELIDO", "ESPECIE"}})}),
              "Registro Atualizado");
    // Finding the row by ESP shows that the update replaced the old APELIDO.
    EXPECT_EQ(column(query("getPrazo//ESP/CODI,SIGLA,APELIDO/"), "APELIDO"),
              std::vector<std::string>{"ESPECIE"});
    EXPECT_EQ(write("GetInsDelPrazo", "D", term, {row_of(term, {{"CODI", "7"}})}),
              "Registro Atualizado");
    EXPECT_EQ(scalar_text("SELECT COUNT(*) FROM prazo"), "0");
    // An operation letter the server does not know must be refused, not answered as a success.
    EXPECT_NE(write("GetInsDelPrazo", "X", term, {row_of(term, {{"CODI", "7"}})}),
              "Registro Atualizado");
}

TEST_F(Reference, TheLimitCountsOnlyOpenUnclosedAgreementReceivables) {
    // Only the first two rows count, 50 + 30 = 80, and the NULL CANCEL and CTS_FECHADO in the
    // second mean not cancelled and not closed. The rows of 99 are settled, cancelled, under
    // another agreement or of another customer. Counting any one of them would already exceed the
    // limit of 100.
    sql().execute(
        "INSERT INTO receber (CODCLI, rCODCVN, SALDO, TIPOBAIXA, CANCEL, CTS_FECHADO, DATALANC, "
        "DTVENC) VALUES "
        "(5, '3', 50, '', 'N', 'N', '2026-01-10', '2026-02-10'), "
        "(5, '3', 30, 'P', NULL, NULL, '2026-02-10', '2026-03-10'), "
        "(5, '3', 99, 'T', 'N', 'N', '2026-01-10', '2026-02-10'), "
        "(5, '3', 99, '', 'S', 'N', '2026-01-10', '2026-02-10'), "
        "(5, '4', 99, '', 'N', 'N', '2026-01-10', '2026-02-10'), "
        "(6, '3', 99, '', 'N', 'N', '2026-01-10', '2026-02-10')");
    struct Case {
        std::string path;
        bool passes;
    };
    // The new purchase is added to what is open and may reach the limit exactly: 80 + 20 = 100
    // passes, while 80 + 20.01 does not.
    const Case cases[] = {
        {"GetLimiteConveniado/7/3/100/100/", true},  // no receivables: the limit itself
        {"GetLimiteConveniado/5/3/100/20/", true},   // 80 open
        {"GetLimiteConveniado/5/3/100/20.01/", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(body(c.path),
                  std::string("{\"result\":[") + (c.passes ? "true" : "false") + "]}");
    }
    EXPECT_EQ(column(query("CarregaCtsConveniado/5/3/"), "SALDO"),
              (std::vector<std::string>{"50", "30"}));

    // Closing by entry date in January leaves February's receivable open.
    EXPECT_EQ(body("SetFechamentoConv/5/0/2026-01-01/2026-01-31/"),
              R"({"result":["Registro Atualizado"]})");
    EXPECT_EQ(column(query("CarregaCtsConveniado/5/3/"), "SALDO"), std::vector<std::string>{"30"});
    // Closing the 50 frees that part of the limit: 30 + 70 is again exactly 100.
    EXPECT_EQ(body("GetLimiteConveniado/5/3/100/70/"), R"({"result":[true]})");
    // Closing also stamps the row with the database's current date.
    EXPECT_EQ(scalar_text("SELECT DT_CTS_FECHADO = CURDATE() FROM receber WHERE SALDO = 50"), "1");
    // TipoDt 2 closes the rest of the customer's open receivables, whatever their dates.
    EXPECT_EQ(body("SetFechamentoConv/5/2///"), R"({"result":["Registro Atualizado"]})");
    EXPECT_EQ(query("CarregaCtsConveniado/5/3/").row_count(), 0u);
    // The three are the 50, the 30 and the 99 under agreement 4, since closing goes by customer
    // and not by agreement. The settled and cancelled rows and customer 6's stay as they were.
    EXPECT_EQ(scalar_text("SELECT COUNT(*) FROM receber WHERE CTS_FECHADO = 'S'"), "3");
}

TEST_F(Reference, MembershipsDependantsAndBankAgreements) {
    const auto member = columns_of("convenios", {"DATA_ALTER", "DTHR_ALTERACAO", "ATUALIZADO"});
    EXPECT_EQ(
        write(
            "GetInsDelConvenios", "I", member,
            {row_of(member, {{"CODCONV", "3"},
                             {"CODCLI", "5"},
                             {"CONVENIADO", "JOANA"},
                             {"CPF", "123"},
                             {"cLIMITE", "100"}}),
             row_of(member,
                    {{"CODCONV", "3"}, {"CODCLI", "6"}, {"CONVENIADO", "ANA"}, {"CPF", "1234"}})}),
        "Registro Atualizado");
    // With 1 in the third position the text is compared with the whole CPF, so 123 does not bring
    // back ANA, whose CPF is 1234.
    EXPECT_EQ(column(query("getConvenios/0/0/1/123/"), "CONVENIADO"),
              std::vector<std::string>{"JOANA"});
    // With 0 there, the text may occur anywhere in the name, and the rows come sorted by name: AN
    // matches both ANA and JOANA.
    EXPECT_EQ(column(query("getConvenios/0/0/0/AN/"), "CONVENIADO"),
              (std::vector<std::string>{"ANA", "JOANA"}));
    // An unlisted search kind still returns a proper dataset, with three columns more than the
    // ones written above.
    EXPECT_EQ(query("getConvenios/3/5/9/x/").columns.size(), member.size() + 3);

    const auto dependant = columns_of("depend_conv");
    EXPECT_EQ(
        write("GetInsDelDepend_Conv", "I", dependant,
              {row_of(dependant,
                      {{"ID_CLIENTE", "5"}, {"ID_CONVENIO", "3"}, {"NOME_DEPEND", "PEDRO"}})}),
        "Registro Atualizado");
    // The insert carried no ID, so the number is read back for the update to name its row.
    const std::string id = scalar_text("SELECT ID FROM depend_conv");
    // An update renames the dependant but never moves it to another member.
    EXPECT_EQ(
        write("GetInsDelDepend_Conv", "A", dependant,
              {row_of(dependant, {{"ID", id}, {"ID_CLIENTE", "9"}, {"NOME_DEPEND", "PAULO"}})}),
        "Registro Atualizado");
    // The update sent customer 9, yet the row is still found under customer 5 with its new name.
    EXPECT_EQ(column(query("GetDepend_conv/0/5/3/0/PAU/"), "NOME_DEPEND"),
              std::vector<std::string>{"PAULO"});

    const auto bank = columns_of("convenio");
    // One row brings a CODIGO of its own and the other brings none. Both must be stored under
    // numbers chosen by the database.
    EXPECT_EQ(write("GetInsDelConvenio", "I", bank,
                    {row_of(bank, {{"CODIGO", "77"}, {"FILIAL", "1"}, {"CODBCO", "001"}}),
                     row_of(bank, {{"FILIAL", "2"}, {"CODBCO", "104"}})}),
              "Registro Atualizado");
    EXPECT_EQ(column(query("getConvenio/0/2/CODBCO/"), "CODBCO"), std::vector<std::string>{"104"});
    const std::string first = scalar_text("SELECT CODIGO FROM convenio WHERE FILIAL = '1'");
    EXPECT_NE(first, "77") << "the database numbers bank agreements";
    // A delete names the branch too: the wrong branch deletes nothing.
    EXPECT_EQ(
        write("GetInsDelConvenio", "D", bank, {row_of(bank, {{"CODIGO", first}, {"FILIAL", "2"}})}),
        "Registro Atualizado");
    // The delete for the wrong branch was answered as a success, so only this count shows that
    // nothing was removed.
    EXPECT_EQ(scalar_text("SELECT COUNT(*) FROM convenio"), "2");
    EXPECT_EQ(
        write("GetInsDelConvenio", "D", bank, {row_of(bank, {{"CODIGO", first}, {"FILIAL", "1"}})}),
        "Registro Atualizado");
    // With number and branch both right, exactly one agreement goes and the one of branch 2
    // remains.
    EXPECT_EQ(scalar_text("SELECT COUNT(*) FROM convenio"), "1");
}

}  // namespace
}  // namespace quorvi::test
