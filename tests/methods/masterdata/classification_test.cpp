// Product classification tables through HTTP: their searches, highest codes, and writes.
#include <gtest/gtest.h>

#include "method_test.h"

namespace quorvi::test {
namespace {

using dataset::DataType;
using Strings = std::vector<std::string>;

constexpr DataType kText = DataType::AnsiString;

// Gives each test empty tables. TRUNCATE also restarts AUTO_INCREMENT, which is why the tests can
// expect the first item or label to be numbered 1; deleting the rows would leave the counters
// where the previous test stopped.
class Classification : public MethodTest {
  protected:
    void SetUp() override {
        MethodTest::SetUp();
        for (const char* t : {"grupo", "subgrupo", "secao", "departamento", "laboratorios", "unid",
                              "ncm", "tipoprd", "fornecedor", "kvtsiv", "etiquetas"})
            sql().execute(std::string("TRUNCATE TABLE ") + t);
    }
};

TEST_F(Classification, EachWriteInsertsUpdatesAndDeletesByItsKey) {
    // Each case gives the method, its table, the columns, a row to insert, the same row changed,
    // and a column that differs between the two. The first column keeps the same key in both rows,
    // such as 7 for the group that goes from Bebidas to Frios. Method and table names are crossed
    // for the last two: GetInsDelEtiquetas writes kvtsiv and GetInsDelKvtsiv writes etiquetas.
    const std::vector<BatchCase> cases = {
        {"GetInsDelGrupo",
         "grupo",
         {{"CODI", DataType::Int32},
          {"DESCRICAO", kText, 60},
          {"SEL", kText, 5},
          {"grpMOVEST", kText, 5},
          {"gCOMISSAO", kText, 20},
          {"grpQTDGUM", kText, 20},
          {"DATA_ALTER", DataType::DateTime},
          {"gDESCONTO", kText, 20},
          {"grpMARGEM", kText, 20},
          {"MASCFEM", kText, 5},
          {"gDESCO_GER", kText, 20}},
         {"7", "Bebidas", "S", "S", "1", "2", "2024-05-06 13:14:15", "3", "4", "N", "5"},
         {"7", "Frios", "N", "N", "1", "2", "2024-05-07 00:00:00", "3", "4", "N", "5"},
         "DESCRICAO"},
        {"GetInsDelSecao",
         "secao",
         {{"CODSEC", DataType::Int32},
          {"NMESEC", kText, 35},
          {"PERCVD", DataType::Double},
          {"PERCES", DataType::Double}},
         {"3", "Limpeza", "1.5", "2"},
         {"3", "Higiene", "2.5", "2"},
         "PERCVD"},
        {"GetInsDelTipoProduto",
         "tipoprd",
         {{"CODTPP", DataType::Int32},
          {"DSCTPP", kText, 60},
          {"CLASSI", DataType::Int32},
          {"TRBPIS", DataType::Int32},
          {"TRBCOF", DataType::Int32},
          {"TRBISS", DataType::Int32},
          {"TRBICM", DataType::Int32},
          {"tpCODTRIB", DataType::Int32}},
         {"4", "Revenda", "1", "2", "3", "4", "5", "6"},
         {"4", "Consumo", "1", "2", "3", "4", "5", "9"},
         "tpCODTRIB"},
        // The database numbers items and labels: the first row of an emptied table is 1.
        {"GetInsDelEtiquetas",
         "kvtsiv",
         {{"ID", DataType::Int32},
          {"COD_ITEM", DataType::Int32},
          {"VL_UNIT", DataType::Double},
          {"QTD", DataType::Double},
          {"VL_ITEM", DataType::Double}},
         {"1", "10", "2.5", "2", "5"},
         {"1", "11", "2.5", "4", "10"},
         "COD_ITEM"},
        {"GetInsDelKvtsiv",
         "etiquetas",
         {{"CODIGO", DataType::Int32},
          {"CODPRD", DataType::Int32},
          {"DESCRICAO", kText, 60},
          {"REFERENCIA", kText, 15},
          {"QT", DataType::Double},
          {"VALOR", DataType::Double}},
         {"1", "55", "Sabonete", "REF1", "3", "1.99"},
         {"1", "55", "Sabonete", "REF1", "6", "2.49"},
         "QT"},
    };
    // No two cases share a table, so their order does not matter.
    for (const auto& c : cases) check_insert_update_delete(c);
}

// Cells in the rows below follow this order. The first two columns together are the key, because a
// subgroup code is unique only within its group.
const std::vector<ColumnDef> kSubgroup = {{"CODGRUPO", DataType::Int32},
                                          {"CODSUBGP", DataType::Int32},
                                          {"DESCRICA", kText, 60},
                                          {"MARKUP", DataType::Double},
                                          {"SEL", kText, 5},
                                          {"DATA_ALTER", DataType::DateTime},
                                          {"MASCFEM", kText, 5}};

TEST_F(Classification, SubgroupsAreFoundByBothKeysAndNumberedWithinTheirGroup) {
    // With no rows the highest code is answered as 0, not as null, so a client can add one to it
    // in every case.
    EXPECT_EQ(get("UltimoSubGrupo/1").body, R"({"result":[0]})");
    EXPECT_EQ(get("UltimoGrupo/").body, R"({"result":[0]})");
    // Code 1 is used in both group 1 and group 2. The write also succeeds before either group
    // exists in grupo, so it does not depend on a parent row.
    ASSERT_EQ(write("GetInsDelSubGrupo", "I", kSubgroup,
                    {{"1", "1", "Sucos", "10", "", "", ""},
                     {"1", "2", "Aguas", "20", "", "", ""},
                     {"2", "1", "Queijos", "30", "", "", ""}}),
              "Registro Atualizado");
    sql().execute("INSERT INTO grupo (CODI, DESCRICAO) VALUES (1, 'Bebidas'), (2, 'Frios')");
    // Group 1 holds codes 1 and 2, so the answer is 2. Group 3 holds none and answers 0, although
    // subgroups of other groups exist.
    EXPECT_EQ(get("UltimoSubGrupo/1").body, R"({"result":[2]})");
    EXPECT_EQ(get("UltimoSubGrupo/3").body, R"({"result":[0]})");
    EXPECT_EQ(get("UltimoGrupo/").body, R"({"result":[2]})");

    // Only the pair (1, 2) changes, from Aguas to Minerais. Code 2 alone would not be a sufficient
    // key in larger data.
    ASSERT_EQ(
        write("GetInsDelSubGrupo", "A", kSubgroup, {{"1", "2", "Minerais", "25", "", "", ""}}),
        "Registro Atualizado");
    // The order is by description: Minerais has code 2 and still comes before Sucos, which has
    // code 1.
    EXPECT_EQ(column(query("GetBuscaSubGrupo/1"), "DESCRICA"), (Strings{"Minerais", "Sucos"}));
    EXPECT_EQ(column(query("GetBuscaSubGrupo/2"), "DESCRICA"), (Strings{"Queijos"}));
    EXPECT_EQ(query("GetBuscaSubGrupo/9").row_count(), 0u);

    // A delete reads only the key cells, so the others can stay empty. Matching on subgroup code 1
    // alone would also remove Sucos and leave one row instead of two.
    ASSERT_EQ(write("GetInsDelSubGrupo", "D", kSubgroup, {{"2", "1", "", "", "", "", ""}}),
              "Registro Atualizado");
    EXPECT_EQ(scalar_text("SELECT COUNT(*) FROM subgrupo"), "2");
}

TEST_F(Classification, SearchesFilterAndOrderAsClientsExpect) {
    // The names are inserted out of alphabetical order, so the expected codes 2, 3, 1 can come
    // only from sorting by DESCRICAO.
    sql().execute(
        "INSERT INTO grupo (CODI, DESCRICAO, gDESCONTO) VALUES (1, 'Tabaco', 'x'), "
        "(2, 'Abacate', 'y'), (3, 'Leite', 'z')");
    // These inserts name no columns, so the values depend on the column order of the table; a
    // column added to the schema breaks them.
    sql().execute(
        "INSERT INTO departamento VALUES (1, 'D1', 'Abrasivos'), (2, 'D2', 'Cabos'), "
        "(3, 'D3', 'abafadores')");
    sql().execute(
        "INSERT INTO laboratorios VALUES (1, 'Lab Norte', 'LN'), (2, 'Sul Lab', 'SL'), "
        "(3, 'Outro', 'O')");
    sql().execute(
        "INSERT INTO ncm (ID, NCM, DESCRICAO) VALUES (1, '0101', 'Cavalos vivos'), "
        "(2, '0102', 'Bovinos vivos'), (3, '0201', 'Carnes')");
    sql().execute("INSERT INTO unid VALUES (1, 'UN', 'Unidade', 'N'), (2, 'KG', 'Quilo', 'S')");

    auto groups = query("GetBuscaGrupo/");
    EXPECT_EQ(column(groups, "CODI"), (Strings{"2", "3", "1"}));
    EXPECT_EQ(column(groups, "gDesconto"), (Strings{"y", "z", "x"}));  // as clients spell it
    // The text may stand anywhere in a group name and in any letter case: "ab" finds both Abacate
    // and Tabaco.
    EXPECT_EQ(column(query("GetBuscaGrupo/ab"), "CODI"), (Strings{"2", "1"}));
    EXPECT_EQ(column(query("GetAbreGrupo/3"), "DESCRICAO"), (Strings{"Leite"}));

    // Trimmed, starting with the text; the comparison ignores letter case.
    EXPECT_EQ(column(query("GetBuscaDepartamento/%20ab%20"), "Descricao"),
              (Strings{"abafadores", "Abrasivos"}));
    // Unlike the department search, which leaves out Cabos, this one also finds the text later in
    // the name: "Sul Lab" matches. The spaces around the word must be trimmed first, since neither
    // name contains "lab" with a space on both sides.
    EXPECT_EQ(column(query("GetBuscaLaboratorio/%20lab%20"), "CODLAB"), (Strings{"1", "2"}));
    EXPECT_EQ(column(query("GetBuscaNCM/vivos"), "NCM"), (Strings{"0101", "0102"}));
    // KG was inserted second but comes first, so the rows are not in ID order.
    EXPECT_EQ(column(query("GetBuscaUnidade/"), "UNID"), (Strings{"KG", "UN"}));
}

TEST_F(Classification, CallerNamedColumnsMustBeColumnsOfTheTable) {
    sql().execute(
        "INSERT INTO fornecedor (CODIFOR, NOME, CIDADE) VALUES (1, 'Beta', 'Natal'), "
        "(2, 'Alfa', 'Recife'), (3, 'Bravo', 'Olinda')");
    sql().execute(
        "INSERT INTO tipoprd (CODTPP, DSCTPP, CLASSI) VALUES (0, 'Nenhum', 0), "
        "(1, 'Revenda', 1), (2, 'Consumo', 2), (3, 'Revenda especial', 3)");

    // The space before B is trimmed; kept, it would match neither Beta nor Bravo.
    EXPECT_EQ(column(query("GetBuscaFornecedor/NOME/%20B"), "CODIFOR"), (Strings{"1", "3"}));
    // The column name is accepted in lower case and also sets the order: by city, Olinda (3) comes
    // before Recife (2).
    EXPECT_EQ(column(query("GetBuscaFornecedor/cidade/"), "CIDADE"),
              (Strings{"Natal", "Olinda", "Recife"}));

    // The last path segment lists the wanted columns, with spaces after the comma allowed. Type 0
    // is left out of the answer even with no filter given.
    auto types = query("getTipoProduto///CODTPP,%20DSCTPP");
    ASSERT_EQ(types.columns.size(), 2u);
    EXPECT_EQ(column(types, "CODTPP"), (Strings{"1", "2", "3"}));
    // A star stands for all columns and passes the column check. The middle segment searches the
    // description without regard to case.
    EXPECT_EQ(column(query("getTipoProduto//revenda/*"), "CODTPP"), (Strings{"1", "3"}));
    EXPECT_EQ(column(query("getTipoProduto/2//DSCTPP"), "DSCTPP"), (Strings{"Consumo"}));

    // SQL cannot bind a column name as a parameter, so the name has to match the schema before it
    // enters the statement. An expression, a column the table does not have, a subquery and an
    // empty list are all refused with the same error.
    for (const char* path : {"GetBuscaFornecedor/NOME%20OR%201=1/x", "GetBuscaFornecedor/SENHA/x",
                             "getTipoProduto///CODTPP,%20(SELECT%201)", "getTipoProduto///"}) {
        auto r = get(path);
        EXPECT_EQ(r.status, 500u) << path;
        EXPECT_NE(r.body.find("Unknown column"), std::string::npos) << r.body;
    }
}

TEST_F(Classification, LabelQueueIsEmptiedByDaOnlyWhenRowsAreSent) {
    const std::vector<ColumnDef> labels = {
        {"CODIGO", DataType::Int32}, {"CODPRD", DataType::Int32}, {"DESCRICAO", kText, 60},
        {"REFERENCIA", kText, 15},   {"QT", DataType::Double},    {"VALOR", DataType::Double}};
    // Both rows carry code 99, yet they are stored as 1 and 2: the code sent with an insert is
    // ignored.
    ASSERT_EQ(write("GetInsDelKvtsiv", "I", labels,
                    {{"99", "1", "A", "", "1", "1"}, {"99", "2", "B", "", "1", "1"}}),
              "Registro Atualizado");
    EXPECT_EQ(scalar_text("SELECT GROUP_CONCAT(CODIGO ORDER BY CODIGO) FROM etiquetas"), "1,2");

    // An empty list still answers success, but both labels stay.
    EXPECT_EQ(write("GetInsDelKvtsiv", "DA", labels, {}), "Registro Atualizado");
    EXPECT_EQ(scalar_text("SELECT COUNT(*) FROM etiquetas"), "2");
    // One row is enough to empty the whole table. Its code 77 belongs to no label, so the row acts
    // only as a trigger and its cells select nothing.
    EXPECT_EQ(write("GetInsDelKvtsiv", "DA", labels, {{"77", "", "", "", "", ""}}),
              "Registro Atualizado");
    EXPECT_EQ(scalar_text("SELECT COUNT(*) FROM etiquetas"), "0");

    // The operation code is case-sensitive: "da" is not taken as "DA".
    EXPECT_NE(write("GetInsDelKvtsiv", "da", labels, {{"1", "", "", "", "", ""}}),
              "Registro Atualizado");
    // Posted directly instead of through write(), because the check needs the raw response body.
    auto two =
        client().request("POST", "/datasnap/rest/TSM/%22GetInsDelKvtsiv%22/",
                         tipo_and_list("DA", dataset_list_json(labels, {{"1", "", "", "", "", ""}},
                                                               dataset::JsonLayout::Berlin, 2)));
    // Only the fixed start of the message is compared, so the details after the bracket may
    // change.
    EXPECT_NE(two.body.find("Assertion failure ("), std::string::npos) << two.body;
}

}  // namespace
}  // namespace quorvi::test
