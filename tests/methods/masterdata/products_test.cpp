// Products, their bar codes, pictures, suppliers and links, through HTTP on the real database.
#include <gtest/gtest.h>

#include <algorithm>

#include "method_test.h"

namespace quorvi::test {
namespace {

using dataset::DataType;

// Columns of produto that the full insert and update do not write.
const std::set<std::string> kNotWrittenByMaintenance = {"ID",
                                                        "VLRCUSTO",
                                                        "VLRCOMPRA",
                                                        "VLRULTCUSTO",
                                                        "VLRCUSTOMED",
                                                        "LUCRO",
                                                        "ML",
                                                        "VLRVENDA",
                                                        "PVATAC",
                                                        "VLRVEND3",
                                                        "VLRVEND4",
                                                        "VLRVDAMED",
                                                        "PVANTERIOR",
                                                        "COMISSAO",
                                                        "DESCOMAX",
                                                        "TEMDESCO",
                                                        "DTALTERACAO",
                                                        "DTENTRADA",
                                                        "FLGSTATUS",
                                                        "APRESENTACAO",
                                                        "ENVIA_FV",
                                                        "ID_CATEGORIA",
                                                        "NMEGRUPO",
                                                        "CODBARRA",
                                                        "CODPRDC",
                                                        "QNTCMP",
                                                        "SLDRES",
                                                        "ARREDONDA_METRO",
                                                        "QTD_CAIXA",
                                                        "COD_PROMOCAO_SCANNT",
                                                        "DTHR_ALTERACAO",
                                                        "ATUALIZADO",
                                                        "DTSAIDA"};

// Fixture for the product tests. Each test starts from the same emptied tables, fills them with
// catalogue_of_fruit() or its own inserts, and then compares HTTP answers with direct SQL reads,
// so an expected value never comes from the code under test alone.
class Products : public MethodTest {
  protected:
    void SetUp() override {
        MethodTest::SetUp();
        // The base set-up runs first. The list also holds the tables that the searches take names
        // from, such as grupo, fornecedor, unid and cliente, so a row left by another test cannot
        // supply a name or an extra match.
        clear({"produto", "prds_barras", "produto_imagens", "fornprd", "prdvinc", "prdagreg",
               "estoque", "grupo", "subgrupo", "fornecedor", "tributos", "categoria",
               "departamento", "laboratorios", "unid", "cliente"});
    }

    // Posts one maintenance call and returns its result text. Rows are maps, so a test names just
    // the columns it cares about. An empty rows list still sends the column definitions, which the
    // last check of the maintenance test relies on.
    std::string send(const std::string& tipo, const std::vector<ColumnDef>& columns,
                     const std::vector<std::map<std::string, std::string>>& rows) {
        std::vector<std::vector<std::string>> cells;
        // Cells are positional in the list that is sent, so row_of has to lay out each map in the
        // order of columns.
        for (const auto& r : rows) cells.push_back(row_of(columns, r));
        return post_result("GetInsDelProduto",
                           tipo_and_list(tipo, dataset_list_json(columns, cells)))
            .get<std::string>();
    }

    // A few products with their group, supplier, tax group and stock.
    void catalogue_of_fruit() {
        // The rows differ on purpose. Product 1 has different numbers in CODCAT and ID_CATEGORIA,
        // to tell the two category links apart. Product 3 is inactive, and product 12 has a NULL
        // SITUACAO, which must not count as inactive. Changing a value here shifts expectations in
        // several tests.
        sql().execute(
            "INSERT INTO produto (CODI, CODALT, DESCRICAO, DTALTERACAO, GRUPO, FORNECEDOR, "
            "CODTRIB, CODCAT, ID_CATEGORIA, UN, SITTRIB, SITUACAO, MARCA) VALUES "
            "(1, '789001', 'Abacaxi', '2024-03-01', 1, 1, 1, 5, 6, 'KG', '060', 'A', 'Sol'), "
            "(2, '789002', 'Banana', '2024-03-02', 2, 0, 0, 0, 0, 'UN', '', 'A', 'Lua'), "
            "(3, '789003', 'Cabana', '2024-03-03', 0, 0, 0, 0, 0, '', '', 'I', ''), "
            "(12, '555', 'Abacate', '2024-03-04', 1, 7, 0, 0, 0, '', '', NULL, '')");
        sql().execute("INSERT INTO prds_barras (ID_PRODUTO, GTIN) VALUES (3, '111222')");
        // Product 1 has 5 + 2.5 = 7.5 in two locations of branch 1, and 100 in branch 2 that would
        // show up at once if the branches were added together.
        sql().execute(
            "INSERT INTO estoque (ID_PRODUTO, ID_CODFIL, ID_CODLOC, QNTPRD) VALUES "
            "(1, 1, 1, 5), (1, 1, 2, 2.5), (1, 2, 1, 100)");
        sql().execute("INSERT INTO grupo (CODI, DESCRICAO) VALUES (1, 'Frutas'), (2, 'Outras')");
        // The names sort opposite to the codes and to the insert order, so a list that starts with
        // Alfa cannot have been ordered by supplier code.
        sql().execute("INSERT INTO fornecedor (CODIFOR, NOME) VALUES (1, 'Zeta'), (7, 'Alfa')");
        sql().execute("INSERT INTO tributos (CODIGO, DESCRICAO, PAF_P_ST) VALUES (1, 'x', 'F1')");
        sql().execute("INSERT INTO categoria (CODCAT, CATEGO) VALUES (5, 'Cinco'), (6, 'Seis')");
        // Department 5 has the number that product 1 alone holds in CODCAT, so a filter on
        // Hortifruti can match no other product.
        sql().execute(
            "INSERT INTO departamento (Cod_Departamento, Departamento, Descricao) VALUES "
            "(5, 'D', 'Hortifruti')");
        sql().execute("INSERT INTO unid (ID, UNID, PODEFRACIONAR) VALUES (1, 'KG', 'S')");
    }

    // The product codes a search answers, in order.
    std::vector<std::string> codes(const std::string& path) {
        // A failed request is reported here and gives an empty list. Tests that expect no codes
        // therefore still fail on an error status, because the status check has already recorded
        // it.
        const auto r = get(path);
        EXPECT_EQ(r.status, 200u) << path << ": " << r.body;
        if (r.status != 200u) return {};
        const auto ds = datasets_of(r);
        std::vector<std::string> out;
        // Codes are compared as text, so a test that sorts them gets "12" before "2".
        for (std::size_t i = 0; i < ds[0].row_count(); ++i) out.push_back(cell(ds[0], i, "CODI"));
        return out;
    }
};

TEST_F(Products, MaintenanceWithPricesAndTouches) {
    // The columns are read from the real table less the excluded ones, so a column added to
    // produto is covered by this test without editing it.
    const auto columns = table_columns("produto", kNotWrittenByMaintenance);
    // Only six columns get a value. The others exercise what an insert does with missing data.
    EXPECT_EQ(send("I", columns,
                   {{{"CODI", "10"},
                     {"DESCRICAO", "Caneta"},
                     {"CODGENERO", "7"},
                     {"TRIBPIS_C", "01"},
                     {"TRIBCOF_C", "02"},
                     {"ALIQ", "17.5"}}}),
              "Registro Atualizado");
    // Nulls are written as empty values, so no written column is left null.
    for (const auto& c : columns) {
        // The table holds one row here, so a count of 0 means that this row has a value in the
        // column. Asking column by column lets a failure name the culprit.
        EXPECT_EQ(sql().scalar("SELECT COUNT(*) FROM produto WHERE `" + c.name + "` IS NULL"),
                  db::Value(0))
            << c.name;
    }
    // ID is not among the inserted columns, so it is read back from the table. No WHERE is needed
    // while there is a single row.
    const auto id = std::to_string(*scalar("SELECT ID FROM produto").get_if<std::int64_t>());
    // Reads chosen columns of the product by its ID, so the twin rows added later do not disturb
    // it. The at(0) throws if the row is gone instead of reading past the end.
    const auto row = [&](const std::string& columns_sql) {
        return sql()
            .fetch_all("SELECT " + columns_sql + " FROM produto WHERE ID = " + id)
            .rows.at(0);
    };
    // CODGENERO was sent as 7 but is stored as 0, ALIQ keeps four decimals, and DTVAL, which was
    // not given, becomes 1899-12-30.
    EXPECT_EQ(row("CODGENERO, ALIQ, DTVAL"),
              (std::vector<db::Value>{0, db::Decimal{"17.5000"}, db::Date{1899, 12, 30}}));

    // ID was left out of the column list above, but an update needs it to find its row.
    auto with_id = columns;
    with_id.push_back({"ID", DataType::Int32});
    EXPECT_EQ(send("A", with_id,
                   {{{"ID", id},
                     {"CODI", "10"},
                     {"DESCRICAO", "Caneta azul"},
                     {"CODGENERO", "5"},
                     {"TRIBPIS_C", "01"},
                     {"TRIBCOF_C", "09"}}}),
              "Registro Atualizado");
    // CODGENERO is 0 again although 5 was sent, while TRIBCOF_C did change from 02 to 09, so the
    // update itself took effect.
    EXPECT_EQ(row("DESCRICAO, CODGENERO, TRIBPIS_C, TRIBCOF_C"),
              (std::vector<db::Value>{"Caneta azul", 0, "01", "09"}));

    // Most of these columns are in kNotWrittenByMaintenance: the price call writes what the full
    // insert and update leave alone. ALTEBAL, VLRPMC, VLRPMIC and VLR_PBM are the exceptions and
    // belong to both.
    const std::vector<ColumnDef> prices = {{"ID", DataType::Int32},
                                           {"VLRCUSTO", DataType::Double},
                                           {"VLRCOMPRA", DataType::Double},
                                           {"VLRULTCUSTO", DataType::Double},
                                           {"VLRCUSTOMED", DataType::Double},
                                           {"LUCRO", DataType::Double},
                                           {"ML", DataType::Double},
                                           {"VLRVENDA", DataType::Double},
                                           {"PVATAC", DataType::Double},
                                           {"VLRVEND3", DataType::Double},
                                           {"VLRVEND4", DataType::Double},
                                           {"VLRVDAMED", DataType::Double},
                                           {"PVANTERIOR", DataType::Double},
                                           {"DTALTERACAO", DataType::DateTime},
                                           {"ALTEBAL", DataType::AnsiString, 5},
                                           {"COMISSAO", DataType::Double},
                                           {"VLRPMC", DataType::Double},
                                           {"VLRPMIC", DataType::Double},
                                           {"VLR_PBM", DataType::Double},
                                           {"TEMDESCO", DataType::AnsiString, 5},
                                           {"DESCOMAX", DataType::Double}};
    EXPECT_EQ(send("P", prices,
                   {{{"ID", id},
                     {"VLRVENDA", "12.5"},
                     {"VLRCUSTO", "7"},
                     {"TEMDESCO", "S"},
                     {"DTALTERACAO", "2024-05-06 00:00:00"}}}),
              "Registro Atualizado");
    // The description must survive a price change. DTALTERACAO takes the date that was sent, not
    // today's, and VLRPMC, sent without a value, reads as zero.
    EXPECT_EQ(row("VLRVENDA, VLRCUSTO, TEMDESCO, DTALTERACAO, DESCRICAO, VLRPMC"),
              (std::vector<db::Value>{12.5, 7.0, "S", db::Date{2024, 5, 6}, "Caneta azul",
                                      db::Decimal{"0.000"}}));

    // "T" marks every row of the code.
    sql().execute(
        "INSERT INTO produto (CODI, DESCRICAO, DTALTERACAO) VALUES (10, 'twin', "
        "'2001-01-01'), (11, 'other', '2001-01-01')");
    // The row carries a code and no ID, so both products with code 10 are meant to be hit.
    EXPECT_EQ(send("T", {{"CODI", DataType::Int32}}, {{{"CODI", "10"}}}), "Registro Atualizado");
    // Two tens show that the original and its twin were both dated today. Product 11 keeps its
    // 2001 date and stays out of the list.
    EXPECT_EQ(scalar("SELECT GROUP_CONCAT(CODI ORDER BY CODI) FROM produto WHERE DTALTERACAO = "
                     "CURDATE()"),
              db::Value("10,10"));

    // A delete removes the product row alone.
    sql().execute("INSERT INTO prds_barras (ID_PRODUTO, GTIN) VALUES (10, '123')");
    // The delete goes by ID, unlike the touch above, so the twin with the same code has to stay.
    EXPECT_EQ(send("D", {{"ID", DataType::Int32}}, {{{"ID", id}}}), "Registro Atualizado");
    // Three rows less one leaves the twin and product 11.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM produto"), db::Value(2));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM prds_barras"), db::Value(1));

    // An unknown tipo fails only when there is a row to apply it to. With an empty list the same
    // tipo is answered as a success.
    EXPECT_NE(send("X", {{"ID", DataType::Int32}}, {{{"ID", id}}}), "Registro Atualizado");
    EXPECT_EQ(send("X", {{"ID", DataType::Int32}}, {}), "Registro Atualizado");
}

TEST_F(Products, SearchByColumnAndMatch) {
    catalogue_of_fruit();
    // The args are the column number, the kind of match and the text, in path order. The codes are
    // compared in the order returned, so each case checks sorting as well as matching.
    struct Case {
        std::string args;
        std::vector<std::string> codes;
    };
    // For "0/0/ab" both Abacate (12) and Abacaxi (1) match, in spite of the lower case, and
    // Abacate sorts first. In "9/2/02%2F03%2F2024" the day comes first: it means 2 March and finds
    // product 2. The slashes are encoded so that the date stays one path segment.
    const Case cases[] = {
        {"0/0/ab", {"12", "1"}},        // starts with, by description
        {"0/1/ana", {"2", "3"}},        // contains
        {"0/2/%20Banana%20", {"2"}},    // equals the trimmed text
        {"2/2/111222", {"3"}},          // an additional bar code finds its product
        {"2/2/789002", {"2"}},          // else the main bar code
        {"2/0/7890", {"1", "2", "3"}},  // ordered by bar code
        {"9/2/02%2F03%2F2024", {"2"}},  // a date in the short form
        {"9/2/2024-03-01", {"1"}},     {"1/0/1", {"1", "12"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(codes("GetBuscaProdutos/" + c.args + "/"), c.codes) << c.args;

    // Any other match returns every product.
    auto all = codes("GetBuscaProdutos/0/7/zzz/");
    // This case does not fix an order, so the codes are sorted as text before comparing.
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all, (std::vector<std::string>{"1", "12", "2", "3"}));

    // 31 February is not a date, and 10 is not an accepted column number. Both must end in an
    // error status, not in an empty result.
    for (const char* bad : {"9/2/31%2F02%2F2024/", "10/0/x/"})
        EXPECT_EQ(get(std::string("GetBuscaProdutos/") + bad).status, 500u) << bad;

    const auto ds = datasets_of(get("GetBuscaProdutos/1/2/1/"));
    const auto names = column_names(ds[0]);
    // An assert, because the checks below read particular columns and make little sense if the
    // layout is wrong.
    ASSERT_EQ(names.size(), 55u);
    EXPECT_EQ(names.back(), "Estoque");
    EXPECT_EQ(cell(ds[0], 0, "Nome_Grupo"), "Frutas");
    EXPECT_EQ(cell(ds[0], 0, "Nome_Fornecedor"), "Zeta");
    // Cinco is category 5, reached through CODCAT. The app search further down shows Seis for the
    // same product.
    EXPECT_EQ(cell(ds[0], 0, "Nome_Fabricante"), "Cinco");
    EXPECT_EQ(cell(ds[0], 0, "PafPSt"), "F1");
    EXPECT_EQ(cell(ds[0], 0, "Estoque"), "7.5");  // branch 1 only
    // Product 2 has no stock rows at all, and its stock must read as 0 instead of an empty cell.
    EXPECT_EQ(cell(datasets_of(get("GetBuscaProdutos/1/2/2/"))[0], 0, "Estoque"), "0");
}

TEST_F(Products, AppSearchFiltersUnlessTodos) {
    catalogue_of_fruit();
    const std::string all = "/Todos/Todos/Todos/Todos/Todos/";
    // The text is trimmed and matched anywhere in the column, so Cabana is found too. The order is
    // by description: Abacate, Abacaxi, Cabana.
    EXPECT_EQ(codes("GetBuscaProdutosApp/0/%20aba%20/DESCRICAO" + all),
              (std::vector<std::string>{"12", "1", "3"}));
    // The group filter drops Cabana, whose group number 0 has no row in grupo.
    EXPECT_EQ(codes("GetBuscaProdutosApp/0/aba/DESCRICAO/Frutas/Todos/Todos/Todos/Todos/"),
              (std::vector<std::string>{"12", "1"}));
    EXPECT_EQ(codes("GetBuscaProdutosApp/0/aba/DESCRICAO/Todos/Todos/Todos/Sol/Todos/"),
              (std::vector<std::string>{"1"}));
    // An empty search text restricts nothing, so the department filter alone picks product 1.
    EXPECT_EQ(codes("GetBuscaProdutosApp/0//DESCRICAO/Todos/Todos/Todos/Todos/Hortifruti/"),
              (std::vector<std::string>{"1"}));
    // The prefix 7890 fits the bar codes of products 1, 2 and 3, and the group Outras leaves only
    // product 2.
    EXPECT_EQ(codes("GetBuscaProdutosApp/0/7890/CODALT/Outras/Todos/Todos/Todos/Todos/"),
              (std::vector<std::string>{"2"}));
    const auto ds = datasets_of(get("GetBuscaProdutosApp/0/Abacaxi/DESCRICAO" + all));
    EXPECT_EQ(column_names(ds[0]).size(), 35u);
    EXPECT_EQ(cell(ds[0], 0, "Nome_Fabricante"), "Seis");  // by the app's own category link
    EXPECT_EQ(cell(ds[0], 0, "Estoque"), "7.5");
    // The column is named in the path, and a name that produto does not have gives an error
    // status.
    EXPECT_EQ(get("GetBuscaProdutosApp/0/a/NOPE" + all).status, 500u);
}

TEST_F(Products, LocateByColumnEquality) {
    catalogue_of_fruit();
    // This customer has the number that product 1 holds as its supplier, but a different name from
    // supplier Zeta. The name check below thus shows which register was read.
    sql().execute("INSERT INTO cliente (CODICLI, NOME) VALUES (1, 'Cliente Fornecedor')");
    // The spaces around the bar code are trimmed before comparing.
    auto ds = datasets_of(get("LocalizaProduto/CODALT/%20789001%20/"));
    ASSERT_EQ(ds[0].row_count(), 1u);
    const auto names = column_names(ds[0]);
    EXPECT_EQ(names.size(), 53u);
    // Counting instead of searching also catches the column appearing twice.
    EXPECT_EQ(std::count(names.begin(), names.end(), "SITTRIB_1"), 1);
    EXPECT_EQ(cell(ds[0], 0, "SITTRIB_1"), "060");
    // The value comes from unid, matched through the product's unit KG.
    EXPECT_EQ(cell(ds[0], 0, "PODEFRACIONAR"), "S");
    EXPECT_EQ(cell(ds[0], 0, "Nome_Fornecedor"), "Cliente Fornecedor");
    // Without a supplier in the customer register the product is still found.
    EXPECT_EQ(codes("LocalizaProduto/CODALT/789002/"), std::vector<std::string>{"2"});
    // Abacaxi and Abacate start with this text, but locating needs the whole value to be equal.
    EXPECT_EQ(codes("LocalizaProduto/DESCRICAO/Aba/"), std::vector<std::string>{});
    // The segment decodes to "CODALT=1 OR 1". A column segment that is more than a column name
    // must give an error, not a result.
    EXPECT_EQ(get("LocalizaProduto/CODALT%3D1%20OR%201/1/").status, 500u);
}

TEST_F(Products, LinkedProductsLeaveInactiveOnesOut) {
    catalogue_of_fruit();
    // Links run from CODPRD to SEQPRD. Product 1 points to an active, an inactive and a
    // NULL-status product, which covers each outcome of the filter.
    sql().execute("INSERT INTO prdvinc (CODPRD, SEQPRD) VALUES (1, 2), (1, 3), (1, 12), (2, 1)");
    sql().execute("INSERT INTO prdagreg (CODPRD, SEQPRD) VALUES (1, 2)");
    auto r = get("GetBuscaPrdGenerico/1/");
    // The answer has to carry the name of its dataset as well as the rows.
    EXPECT_NE(r.body.find("qryBuscaPrdGenerico"), std::string::npos);
    auto ds = datasets_of(r);
    std::vector<std::string> found;
    for (std::size_t i = 0; i < ds[0].row_count(); ++i) found.push_back(cell(ds[0], i, "CODI"));
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{"12", "2"}));  // 3 is inactive, NULL is not
    EXPECT_EQ(column_names(ds[0]).size(), 30u);
    // The one product linked from 2 is Abacaxi. DESCRICAO_1 holds the description of its group,
    // not of the product.
    EXPECT_EQ(cell(datasets_of(get("GetBuscaPrdGenerico/2/"))[0], 0, "DESCRICAO_1"), "Frutas");

    r = get("GetBuscaPrdAgreg/1/");
    EXPECT_NE(r.body.find("qryBuscaPrdAgreg"), std::string::npos);
    // These links have their own table, prdagreg, so the products 3 and 12 linked in prdvinc must
    // not appear.
    EXPECT_EQ(codes("GetBuscaPrdAgreg/1/"), std::vector<std::string>{"2"});
    // A link counts in one direction: 1 points to 2, but nothing is recorded from 2.
    EXPECT_EQ(codes("GetBuscaPrdAgreg/2/"), std::vector<std::string>{});
}

TEST_F(Products, BarCodesPicturesSuppliersAndTheLastCode) {
    // This has to run before the catalogue is loaded, since it checks that an empty table gives 0
    // and not an error.
    EXPECT_EQ(get_result("UltimoProduto/"), 0);
    catalogue_of_fruit();
    EXPECT_EQ(get_result("UltimoProduto/"), 12);

    const std::vector<ColumnDef> gtin = {{"ID", DataType::Int32},
                                         {"ID_PRODUTO", DataType::Int32},
                                         {"GTIN", DataType::AnsiString, 20}};
    const auto gtins = [&](const std::string& tipo, std::vector<std::vector<std::string>> rows) {
        return post_result("GetInsDelGtins", tipo_and_list(tipo, dataset_list_json(gtin, rows)));
    };
    // The ID cells are empty because the database numbers the rows. The codes go in as 999 and
    // then 100 to make the sorting visible.
    EXPECT_EQ(gtins("I", {{"", "2", "999"}, {"", "2", "100"}}), "Registro Atualizado");
    auto ds = datasets_of(get("GetCodigoBarras/2/"));
    ASSERT_EQ(ds[0].row_count(), 2u);
    EXPECT_EQ(cell(ds[0], 0, "GTIN"), "100");
    // The ID is kept for the update. The delete below still reads its ID from this same answer, so
    // ds must not be refreshed before both calls are done.
    const auto first = cell(ds[0], 0, "ID");
    EXPECT_EQ(gtins("A", {{first, "2", "101"}}), "Registro Atualizado");
    // Row 1 of the earlier answer is 999. Its other cells are blank, as the ID is enough to delete
    // it.
    EXPECT_EQ(gtins("D", {{cell(ds[0], 1, "ID"), "", ""}}), "Registro Atualizado");
    ds = datasets_of(get("GetCodigoBarras/2/"));
    ASSERT_EQ(ds[0].row_count(), 1u);
    EXPECT_EQ(cell(ds[0], 0, "GTIN"), "101");

    sql().execute(
        "INSERT INTO produto_imagens (ID, ID_PRODUTO, IMAGEM) VALUES (1, 2, 'a'), "
        "(2, 2, 'b'), (3, 1, 'c')");
    // The segments are the picture ID and the product, and 0 leaves that condition out. With both
    // given they must both hold: picture 3 belongs to product 1, so "3/2" finds nothing.
    EXPECT_EQ(datasets_of(get("getImgProduto/0/0/"))[0].row_count(), 3u);
    EXPECT_EQ(datasets_of(get("getImgProduto/0/2/"))[0].row_count(), 2u);
    EXPECT_EQ(datasets_of(get("getImgProduto/3/2/"))[0].row_count(), 0u);
    EXPECT_EQ(cell(datasets_of(get("getImgProduto/2/0/"))[0], 0, "IMAGEM"), "b");

    sql().execute(
        "INSERT INTO fornprd (CODPRD, CODFOR, CODPRDFOR) VALUES (1, 1, 'Z-1'), "
        "(1, 7, 'A-1'), (2, 1, 'Z-2')");
    ds = datasets_of(get("GetBuscaFornPrd/1/"));
    EXPECT_EQ(column_names(ds[0]),
              (std::vector<std::string>{"CODPRD", "DESCRICAO", "CODFOR", "NOME", "CODPRDFOR",
                                        "REFERENCIA", "CODALT"}));
    ASSERT_EQ(ds[0].row_count(), 2u);
    // Alfa comes first although its link was inserted second and its supplier code is the higher
    // one.
    EXPECT_EQ(cell(ds[0], 0, "NOME"), "Alfa");
    EXPECT_EQ(cell(ds[0], 1, "CODPRDFOR"), "Z-1");

    // This call takes the row's ID, not the product code, so the ID of product 2 is first looked
    // up through a search.
    ds = datasets_of(get("GetAbrirProdutos/" +
                         cell(datasets_of(get("GetBuscaProdutos/1/2/2/"))[0], 0, "ID") + "/"));
    ASSERT_EQ(ds[0].row_count(), 1u);
    EXPECT_EQ(cell(ds[0], 0, "DESCRICAO"), "Banana");
    // The expected number of columns is asked of the database, so the check means "the whole row"
    // and holds when produto gains a column.
    EXPECT_EQ(ds[0].columns.size(),
              static_cast<std::size_t>(*scalar("SELECT COUNT(*) FROM information_schema.COLUMNS "
                                               "WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = "
                                               "'produto'")
                                            .get_if<std::int64_t>()));
}

}  // namespace
}  // namespace quorvi::test
