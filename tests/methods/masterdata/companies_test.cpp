// Branches, companies and the fiscal tables through HTTP: their queries' filters and orders,
// and their writes.
#include <gtest/gtest.h>

#include "method_test.h"

namespace quorvi::test {
namespace {

using dataset::DataType;
using Strings = std::vector<std::string>;

constexpr DataType kText = DataType::AnsiString;

// Empties the fiscal tables before each test. tipoprd is among them because the rate search looks
// up product types there, and leftover types would add rows to its answer.
class Companies : public MethodTest {
  protected:
    void SetUp() override {
        MethodTest::SetUp();
        for (const char* t : {"filial", "empresa", "contabilista", "emitente", "tipnf", "aliquota",
                              "classificacao", "simples", "notfisc", "codfisc", "cfop", "sittrib",
                              "municipio", "natreceita", "piscofins", "tipoprd"})
            sql().execute(std::string("TRUNCATE TABLE ") + t);
    }
};

TEST_F(Companies, EachFiscalWriteInsertsUpdatesAndDeletesByItsKey) {
    // As a rule for new cases, the key cells must be equal in the inserted and the changed row,
    // and the column named last must differ, such as NUMERO going from 10 to 12. In the simples
    // case MESSIM also changes from 5 to 6, so the month cannot be part of the key that finds the
    // row. Codes like "001" are declared as text because a number would lose the leading zeros.
    const std::vector<BatchCase> cases = {
        {"GetInsDelEmitente",
         "emitente",
         {{"CODEMIT", DataType::Int32},
          {"CPFEMIT", kText, 17},
          {"NOME", kText, 60},
          {"ENDER", kText, 60},
          {"CIDADE", kText, 30},
          {"FONE", kText, 15},
          {"NUMERO", DataType::Int32},
          {"DATA_ALTER", DataType::DateTime}},
         {"5", "123", "Ana", "Rua A", "Natal", "84", "10", "2024-01-02 10:11:12"},
         {"5", "123", "Ana", "Rua B", "Natal", "84", "12", "2024-01-03 00:00:00"},
         "NUMERO"},
        {"GetInsDelAliquota",
         "aliquota",
         {{"CODFIL", DataType::Int32},
          {"CODALI", DataType::Int32},
          {"SIGLAE", kText, 2},
          {"TIPPED", kText, 5},
          {"TIPCLI", kText, 5},
          {"CODFIS", kText, 10},
          {"TIPPRD", DataType::Int32},
          {"ALQICM", DataType::Double},
          {"SITTRB", kText, 5},
          {"ALICMS", DataType::Double},
          {"ALQIPI", DataType::Double},
          {"ALQISS", DataType::Double},
          {"FATRED", DataType::Double},
          {"ALIQUOTA_INT_DEST", DataType::Double},
          {"ALIQUOTA_FCP", DataType::Double},
          {"ALIQUOTA_PART", DataType::Double},
          {"ALIQUOTA_INT", DataType::Double}},
         {"1", "2", "RN", "V", "F", "X", "1", "18", "00", "0", "0", "0", "0", "0", "0", "0", "0"},
         {"1", "2", "RN", "V", "F", "X", "1", "17.5", "00", "0", "0", "0", "0", "0", "0", "0", "0"},
         "ALQICM"},
        {"GetInsDelClassificacao",
         "classificacao",
         {{"CODCLA", DataType::Int32},
          {"CODFIL", DataType::Int32},
          {"TIPNOT", kText, 5},
          {"TIPNTN", kText, 5},
          {"TIPPRD", DataType::Int32},
          {"TIPCLI", kText, 5},
          {"CFOEST", DataType::Int32},
          {"CFOOUT", DataType::Int32}},
         {"3", "1", "S", "N", "1", "F", "5102", "6102"},
         {"3", "1", "S", "N", "1", "F", "5405", "6102"},
         "CFOEST"},
        {"GetInsDelSimples",
         "simples",
         {{"CODFIL", DataType::Int32},
          {"MESSIM", DataType::Int32},
          {"ANOSIM", DataType::Int32},
          {"ALIQSP", DataType::Double},
          {"TIPPED", kText, 5},
          {"OBSER1", kText, 255},
          {"OBSER2", kText, 255}},
         {"2", "5", "2024", "4", "V", "", ""},
         {"2", "6", "2024", "4.5", "V", "", ""},
         "ALIQSP"},
        {"GetInsDelControlaNotaFiscal",
         "notfisc",
         {{"CODNTF", DataType::Int32},
          {"CODFIL", DataType::Int32},
          {"SERNTF", kText, 5},
          {"NUMNTF", DataType::Int32},
          {"SELNTF", kText, 5},
          {"NSLNTF", DataType::Int32},
          {"DTULTE", DataType::DateTime},
          {"CLIPAD", kText, 20},
          {"SSELON", kText, 5},
          {"NTAELE", kText, 5}},
         {"1", "2", "1", "100", "N", "0", "2024-02-03 08:00:00", "", "", "S"},
         {"1", "2", "1", "101", "N", "0", "2024-02-04 08:00:00", "", "", "S"},
         "NUMNTF"},
        {"GetInsDelCodFisc",
         "codfisc",
         {{"CODCFO", kText, 5},
          {"DESCFO", kText, 100},
          {"INDEST", kText, 5},
          {"DESABV", kText, 30},
          {"DIFALQ", kText, 5},
          {"TIPMOV", kText, 5},
          {"TIPDED", kText, 5},
          {"TIPREG", kText, 5},
          {"TXTCFO", DataType::Memo}},
         {"5102", "Venda", "S", "V", "N", "S", "N", "N", "Venda de mercadoria"},
         {"5102", "Venda", "S", "V", "N", "S", "N", "N", "Venda de mercadoria adquirida"},
         "TXTCFO"},
        {"GetInsDelTipoNotaFiscal",
         "tipnf",
         {{"TIPNF", kText, 5},
          {"DESCRICAO", kText, 60},
          {"APELIDO", kText, 30},
          {"GRMOV", kText, 1},
          {"MOVEST", kText, 1},
          {"TIPOMOV", kText, 5},
          {"EMITPED", kText, 1},
          {"TPOPREC", kText, 5},
          {"COMIVEN", kText, 5},
          {"USAECF", kText, 5},
          {"EMITNF", kText, 5},
          {"TIPNTF", kText, 5},
          {"CFOP_INT", DataType::Int32},
          {"CFOP_EXT", DataType::Int32},
          {"FINALIDADE", DataType::Int32},
          {"CALCULA_IPI", kText, 5},
          {"CALCULA_PISCOFINS", kText, 5}},
         {"001", "Venda", "VD", "N", "S", "S", "N", "", "", "", "", "", "5102", "6102", "1", "N",
          "N"},
         {"001", "Venda", "VD", "N", "N", "S", "N", "", "", "", "", "", "5102", "6102", "1", "N",
          "N"},
         "MOVEST"},
    };
    // Each case has its own table, so rows of one case cannot disturb the next.
    for (const auto& c : cases) check_insert_update_delete(c);

    // Dates are stored without their time of day.
    const auto& issuer = cases.front();
    // This relies on the emitente case staying first in the list, since the query below reads that
    // table by name. The cell sent is 2024-01-02 10:11:12 and only 2024-01-02 comes back.
    ASSERT_EQ(write(issuer.method, "I", issuer.columns, {issuer.inserted}), "Registro Atualizado");
    EXPECT_EQ(scalar_text("SELECT DATA_ALTER FROM emitente"), "2024-01-02");
}

// One query, its path and the first column of the rows it must answer, in order.
struct QueryCase {
    // Method name and arguments as they appear in the URL, so spaces are written as %20 and an
    // empty argument leaves two slashes together or one at the end.
    std::string path;
    // Name of the column whose values are compared. It is chosen per case to make the filter or
    // the order visible, so it is not always the key of the table.
    std::string key;
    // Values in the order the rows must arrive. An empty list means that the query must succeed
    // and return no rows.
    Strings expected;
};

TEST_F(Companies, QueriesApplyTheirOptionalFiltersAndOrders) {
    // Many tables get a row with code 0 or an empty code. In the queries 0 usually means "no
    // filter", and these rows show that such a call still leaves them out. Rows are also inserted
    // out of order, so that the expected order has to come from the query.
    for (const char* statement : {
             "INSERT INTO filial (CODFIL, NMEFIL) VALUES (0, 'zero'), (1, 'Matriz'), (3, 'Loja')",
             "INSERT INTO empresa (CONTROLE, RAZAO) VALUES (1, 'Empresa')",
             "INSERT INTO contabilista (CODIGO) VALUES (0), (1), (2)",
             "INSERT INTO tipoprd (CODTPP, DSCTPP) VALUES (1, 'Revenda'), (2, 'Consumo')",
             "INSERT INTO aliquota (CODFIL, CODALI, SIGLAE, TIPPED, TIPPRD) VALUES "
             "(1, 1, 'SP', 'V', 1), (1, 2, 'RN', 'V', 2), (2, 3, 'AC', 'V', 1), "
             "(1, 0, 'AA', 'V', 1), (1, 4, 'BA', 'V', 9)",
             "INSERT INTO classificacao (CODCLA, CODFIL) VALUES (2, 1), (1, 2), (1, 1), (0, 1)",
             "INSERT INTO simples (CODFIL, ALIQSP) VALUES (2, 4), (1, 3), (0, 1)",
             "INSERT INTO notfisc (CODFIL, CODNTF) VALUES (2, 1), (1, 1), (1, 2), (1, 0)",
             "INSERT INTO tipnf (TIPNF, DESCRICAO, APELIDO, TIPOMOV) VALUES "
             "('001', 'Venda', 'VD', 'S'), ('002', 'Ajuste entrada', NULL, 'E'), "
             "('003', 'Ajuste saida', 'AJ', 'S'), ('004', 'Devolucao', 'DV', 'S'), "
             "('', 'Sem codigo', 'X', 'S')",
             "INSERT INTO cfop (ID, CFOP, DESCRICAO) VALUES (1, '5102', 'Venda'), "
             "(2, '1102', 'Compra'), (3, '5405', 'Venda ST'), (0, '9999', 'Nada')",
             "INSERT INTO sittrib (CODSIT, REGIME, ICMS_ST) VALUES ('60', 'N', 'S'), "
             "('00', 'N', 'N'), ('101', 'S', 'N')",
             "INSERT INTO municipio (CODMUN, SIGEST, NMEMUN) VALUES (2408102, 'RN', 'Natal'), "
             "(2611606, 'PE', 'Recife'), (3550308, 'SP', 'Sao Paulo')",
             "INSERT INTO natreceita (CST, DESCRICAO) VALUES ('04', 'Farmacos'), "
             "('04', 'Perfumaria'), ('06', 'Farmacos isentos')",
             "INSERT INTO piscofins VALUES ('02', 'B', 'S'), ('01', 'A', 'S'), ('03', 'C', 'N')",
         })
        sql().execute(statement);

    // Argument order differs between queries: getAliquota and GetClassificacao take the code and
    // then the branch, GetControleNotaFiscal the branch and then the code. Rates sort by SIGLAE,
    // so AC, BA, RN, SP gives 3, 4, 2, 1. Classifications sort by branch and then code, which
    // gives 1, 2, 1. GetBuscaTipoNF searches APELIDO but sorts by DESCRICAO: "Sem codigo" comes
    // before "Venda", although its nickname X sorts after VD. GetBuscaAliquota drops rate 4, whose
    // product type 9 does not exist, and keeps rate 0.
    const std::vector<QueryCase> cases = {
        {"GetAbreFilial/0", "CODFIL", {"1", "3"}},
        {"GetAbreFilial/3", "CODFIL", {"3"}},
        {"GetAbreEmpresa/1", "NMEFIL", {"Matriz"}},
        {"GetEmpresa/", "RAZAO", {"Empresa"}},
        {"GetAbreContador/0", "CODIGO", {"1", "2"}},
        {"GetAbreContador/2", "CODIGO", {"2"}},
        {"getAliquota/0/0", "CODALI", {"3", "4", "2", "1"}},
        {"getAliquota/0/1", "CODALI", {"4", "2", "1"}},
        {"getAliquota/2/1", "CODALI", {"2"}},
        // Only rates of a known product type; the rate code selects nothing.
        {"GetBuscaAliquota/0/1", "DSCTPP", {"Revenda", "Consumo", "Revenda"}},
        {"GetBuscaAliquota/2/1", "CODALI", {"0", "2", "1"}},
        {"GetClassificacao/0/0", "CODCLA", {"1", "2", "1"}},
        {"GetClassificacao/1/0", "CODFIL", {"1", "2"}},
        {"GetClassificacao/0/2", "CODCLA", {"1"}},
        {"GetSimples/0", "CODFIL", {"1", "2"}},
        {"GetSimples/2", "ALIQSP", {"4"}},
        {"GetControleNotaFiscal/1/0", "CODNTF", {"1", "2"}},
        {"GetControleNotaFiscal/0/1", "CODFIL", {"1", "2"}},
        // An empty search still needs a value in the searched column.
        {"GetBuscaTipoNF/S/APELIDO/", "TIPNF", {"003", "004", "", "001"}},
        {"GetBuscaTipoNF/S/APELIDO/%20v%20", "TIPNF", {"004", "001"}},
        {"GetBuscaTipoNF/E/APELIDO/", "TIPNF", {}},
        {"getTipoNotaFiscal////TIPNF", "TIPNF", {"002", "003", "004", "001"}},
        {"getTipoNotaFiscal/00/ajuste/S/TIPNF,DESCRICAO", "TIPNF", {"003"}},
        {"GetBuscaCfop//", "ID", {"2", "1", "3"}},
        {"GetBuscaCfop/%205102%20/", "ID", {"1"}},
        {"GetBuscaCfop//venda", "ID", {"1", "3"}},
        {"GetBuscaCST/%20N%20/", "CODSIT", {"00", "60"}},
        {"GetBuscaCST/N/S", "CODSIT", {"60"}},
        {"GetBuscaNatReceita/04/farmacos", "DESCRICAO", {"Farmacos"}},
        {"GetBuscaNatReceita/04/", "DESCRICAO", {"Farmacos", "Perfumaria"}},
        {"GetBuscaPIS/", "pcID", {"01", "02"}},
        {"GetBuscaMunicipio//", "NMEMUN", {"Natal", "Recife", "Sao Paulo"}},
        {"GetBuscaMunicipio/%202611606/", "NMEMUN", {"Recife"}},
        {"GetBuscaMunicipio//a", "CODMUN", {"2408102", "3550308"}},
    };
    // The comparison covers order as well as content. The path is added to the message because one
    // loop runs all the cases.
    for (const auto& c : cases) EXPECT_EQ(column(query(c.path), c.key), c.expected) << c.path;

    // The searched column of the document types is a name of the schema, or nothing runs.
    auto r = get("GetBuscaTipoNF/S/APELIDO%20IS%20NULL%20OR%20TIPNF/");
    // A wrong column gives an error response and not an empty result, so a client cannot mistake
    // it for a search without matches.
    EXPECT_EQ(r.status, 500u);
    EXPECT_NE(r.body.find("Unknown column"), std::string::npos) << r.body;
}

TEST_F(Companies, BranchWriteNeedsEveryColumnAndDeletesOnlyTheBranch) {
    // Two of the branch columns only. The same short list is refused for an insert and accepted
    // for a delete further down.
    const std::vector<ColumnDef> some = {{"CODFIL", DataType::Int32}, {"NMEFIL", kText, 60}};
    // The missing column is reported in the answer text, so the check looks for "not found" in it
    // and not for one particular column name. The count that follows shows that no partial row was
    // stored.
    const std::string answer = write("GetInsDelFilial", "I", some, {{"1", "Matriz"}});
    EXPECT_NE(answer.find("not found"), std::string::npos) << answer;
    EXPECT_EQ(scalar_text("SELECT COUNT(*) FROM filial"), "0");

    // The branches are inserted with SQL because the method would refuse a list this short.
    sql().execute("INSERT INTO filial (CODFIL) VALUES (1), (2)");
    // A dependent row of branch 1, which the delete must leave alone.
    sql().execute("INSERT INTO simples (CODFIL) VALUES (1)");
    // The delete takes the branch from CODFIL; the empty name does not stop it from matching,
    // although the stored row was never given that name.
    EXPECT_EQ(write("GetInsDelFilial", "D", some, {{"1", ""}}), "Registro Atualizado");
    // GROUP_CONCAT shows which branch is left, where a count of 1 would not tell 1 from 2.
    EXPECT_EQ(scalar_text("SELECT GROUP_CONCAT(CODFIL) FROM filial"), "2");
    // The simples row still refers to branch 1 after the branch is gone. Clearing such rows is
    // left to whoever deletes the branch.
    EXPECT_EQ(scalar_text("SELECT COUNT(*) FROM simples"), "1");
}

}  // namespace
}  // namespace quorvi::test
