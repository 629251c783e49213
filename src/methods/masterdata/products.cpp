/*
 * Builds the SQL for the product register, its searches, bar codes, pictures and supplier links,
 * and registers the methods on the module. A batch declares the table, key and columns that rows
 * are written to, while a query handler returns SQL with bound values. The ordinary insert and
 * update leave out VLRVENDA and the cost columns, which the price code "P" writes instead. The
 * searches take their column from a fixed list or through the catalogue, and bind the search text
 * as a value.
 */
#include "methods/masterdata/products.h"

#include <iterator>
#include <string>
#include <vector>

#include "module/db/batch.h"
#include "module/db/error.h"

namespace quorvi::methods::masterdata {
namespace {

using namespace module::notation;

// What the full insert and update write, grouped by role; prices have their own code.
// clang-format off
const Bindings kProductColumns = {
    {"CODI", Int}, {"CODALT", Text}, {"REFERENCIA", Text}, {"CODIGO", Text}, {"DESCRICAO", Text},
    {"DESCRICAO_PDV", Text}, {"APLICPRD", Text}, {"OBS", Text}, {"OBG_OBS", Text},
    {"FABRICANTE", Text}, {"MARCA", Text}, {"MODELO", Text}, {"LINHA", Text}, {"TAMANHO", Text},
    {"COR", Text}, {"NSERIE", Text},
    {"UN", Text}, {"QTEMB", Int}, {"QTD_APRESENTACAO", Int}, {"COMPOSICAO", Int},
    {"PLIQUIDO", Float}, {"PBRUTO", Float}, {"ESPESSURA", Float}, {"LARGURA", Float},
    {"FORNECEDOR", Int}, {"GRUPO", Int}, {"CODSUBGP", Int}, {"NMESUBGP", Text}, {"CODSEC", Int},
    {"NMESEC", Text}, {"CODCAT", Int}, {"NMECAT", Text}, {"CODLAB", Int}, {"CODTPP", Int},
    {"CODTRIB", Int}, {"NMETRIB", Text}, {"CODPAT", Int}, {"CODFAM", Int}, {"CODCON", Int},
    {"CODEST", Int}, {"CATEGORIA", Text}, {"TIPOPROD", Text}, {"CLASSIF", Text},
    {"CODCLASS", Text},
    {"LOCALIZACAO", Text}, {"ESTMIN", Float}, {"ESTMAX", Money}, {"QNT_MIN", Int},
    {"MOVEST", Text}, {"SITUACAO", Text}, {"DTCADASTRO", Date}, {"DTVAL", Date},
    {"DIASVEN", Int}, {"SERVICO", Text}, {"PRODUZI", Text}, {"FATOR", Text}, {"pUSAFUNC", Text},
    {"TOTPARC", Text}, {"TABELA", Text}, {"LISTA", Text}, {"ALTERA", Text},
    {"BALANCA", Text}, {"ALTEBAL", Text}, {"CODIGO_BALANCA", Int},
    {"CONTRO", Text}, {"TPLIST", Text}, {"USOCON", Text}, {"REGISTROMS", Text},
    {"TIPRECEITA", Int}, {"TPOUSO", Text}, {"GENERICO", Text}, {"Prod_Hospitalar", Text},
    {"POPULAR", Text}, {"CESTA_BASICA", Text}, {"VLRPMC", Money}, {"VLRPMIC", Float},
    {"VLR_PBM", Float}, {"PRECO_MONITORADO", Text},
    {"NCMSH", Text}, {"PRD_CEST", Text}, {"SITTRIB", Text}, {"CSOSN", Text},
    {"CSTICMS_ENT", Text}, {"ALIQ", Money}, {"RESULTA", Text}, {"MVA", Float},
    {"ICMS_RED_BC", Float}, {"ICMS_ST_RED_BC", Float}, {"ICMS_ST_ALIQ", Float},
    {"ICMS_ST_MVA_AJUST", Float},
    {"ALIQUIPI", Float}, {"pALIQ_IPI", Float}, {"pCOD_ENQ", Int}, {"NATRECIPI", Text},
    {"TRIBPIS", Text}, {"TRIBCOF", Text}, {"TRIBPIS_C", Text}, {"TRIBCOF_C", Text},
    {"NATRECPIS", Text}, {"NATRECCOF", Text}, {"CODIGO_NR_PIS", Text}, {"CODIGO_NR_COF", Text},
    {"TAXA_ISSQN", Float},
    {"IAT", Text}, {"IPPT", Text}, {"TPITSPED", Text}, {"CODGENERO", Int, constant(0)},
    {"TOTIMP", Float}, {"pVALOR_APROX_FED", Float}, {"pVALOR_APROX_EST", Float},
    {"pVALOR_APROX_MUL", Float}, {"HASH_INCREMENTO", Int}, {"HASH_TRIPA", Text},
    {"TRNCENTR", Text}};

// "P": the prices of a product.
const module::UpdateCode kPriceUpdate = {
    "P", {"ID"},
    {{"VLRCUSTO", Float}, {"VLRCOMPRA", Float}, {"VLRULTCUSTO", Float}, {"VLRCUSTOMED", Float},
     {"LUCRO", Float}, {"ML", Float}, {"VLRVENDA", Float}, {"PVATAC", Float}, {"VLRVEND3", Float},
     {"VLRVEND4", Float}, {"VLRVDAMED", Float}, {"PVANTERIOR", Float}, {"DTALTERACAO", Date},
     {"ALTEBAL", Text}, {"COMISSAO", Float}, {"VLRPMC", Money}, {"VLRPMIC", Float},
     {"VLR_PBM", Float}, {"TEMDESCO", Text}, {"DESCOMAX", Float}}};
// clang-format on

// "T": marks every row of a product code as changed today.
const module::UpdateCode kTouch = {"T", {"CODI"}, {{"DTALTERACAO", Date, server_date}}};

// The stock of branch 1 over all its locations.
constexpr const char* kBranchStock =
    "COALESCE((SELECT SUM(E.QNTPRD) FROM estoque E WHERE E.ID_PRODUTO = P.CODI "
    "AND E.ID_CODFIL = 1), 0) AS Estoque";

// The column each search code of GetBuscaProdutos looks in; code 10 names none.
constexpr const char* kSearchedColumns[] = {
    "P.DESCRICAO", "P.CODI", "P.CODALT", "P.REFERENCIA",  "P.LINHA", "P.CODIGO",
    "P.APLICPRD",  "P.OBS",  "P.NCMSH",  "P.DTALTERACAO", nullptr,   "P.REGISTROMS"};

// Searches by a column code iD and a match mode iO: 0 finds values that start with the text, 1
// values that contain it, 2 values equal to it. LEFT joins keep a product that has no supplier,
// group or tax row, with nulls for the missing names. Stock comes from a subquery, so several
// stock rows do not multiply a product.
std::vector<Query> get_busca_produtos(Call& c) {
    int code = c.args().integer("iD");
    const int match = c.args().integer("iO");
    std::string text = trimmed(c.args().text("sTesto"));
    // An additional bar code finds its product by the product code.
    if (code == 2) {
        // Code 2 means P.CODALT, but prds_barras is asked first. If the GTIN belongs to product
        // 57, the search goes on as code 1 with the text 57; with no match it stays a search of
        // P.CODALT for the text received. The join passes over bar codes whose product has no row
        // in produto.
        const db::Value product = c.db().scalar(
            "SELECT B.ID_PRODUTO FROM prds_barras B JOIN produto P ON P.CODI = B.ID_PRODUTO "
            "WHERE B.GTIN = :GTIN LIMIT 1",
            {{"GTIN", text}});
        if (!product.is_null()) {
            code = 1;
            text = product.to_string();
        }
    }
    QueryBuilder q;
    q.sql(
         "SELECT P.ID, P.CODI, P.CODALT, P.DESCRICAO, P.REFERENCIA, P.TAMANHO, P.COR, P.CODIGO, "
         "P.UN, P.LOCALIZACAO, P.FORNECEDOR, F.NOME AS Nome_Fornecedor, P.GRUPO, "
         "G.DESCRICAO AS Nome_Grupo, P.CODSUBGP, S.DESCRICA AS Nome_Sub_Grupo, P.CODLAB, "
         "L.NOMELAB AS Nome_Laboratorio, P.CODCAT, C.CATEGO AS Nome_Fabricante, P.CODSEC, "
         "SE.NMESEC AS Nome_Secao, P.ESTMIN, P.ESTMAX, P.BALANCA, P.MOVEST, P.SITUACAO, P.OBS, "
         "P.CONTRO, P.TOTPARC, P.LINHA, P.APLICPRD, P.NCMSH, P.DTALTERACAO, P.MARCA, "
         "P.REGISTROMS, P.FABRICANTE, P.VLRPMC, P.DTVAL, P.GENERICO, T.PAF_P_ST AS PafPSt, "
         "P.PRECO_MONITORADO, P.SITTRIB, P.ALIQ, P.RESULTA, P.QTEMB, P.CODTPP, P.CODTRIB, "
         "P.TRIBPIS, P.NATRECPIS, P.TOTIMP, P.CLASSIF, P.CODCLASS, P.QTD_APRESENTACAO,")
        .sql(kBranchStock)
        .sql("FROM produto P")
        .sql("LEFT JOIN fornecedor F ON F.CODIFOR = P.FORNECEDOR")
        .sql("LEFT JOIN grupo G ON G.CODI = P.GRUPO")
        .sql("LEFT JOIN subgrupo S ON S.CODGRUPO = P.GRUPO AND S.CODSUBGP = P.CODSUBGP")
        .sql("LEFT JOIN laboratorios L ON L.CODLAB = P.CODLAB")
        .sql("LEFT JOIN categoria C ON C.CODCAT = P.CODCAT")
        .sql("LEFT JOIN secao SE ON SE.CODSEC = P.CODSEC")
        .sql("LEFT JOIN tributos T ON T.CODIGO = P.CODTRIB")
        .sql("WHERE P.ID > 0");
    // A match mode outside 0 to 2 returns the list unfiltered and unsorted. This happens before
    // the column code is checked, so mode 3 with an unknown code raises no error.
    if (match < 0 || match > 2) return {q.take()};
    // Codes 0 to 11 are in range, and the bounds test must come before the array is read because
    // the code comes from the caller. Code 10 is in range but has no column, so it ends in the
    // same error as 12 or -1.
    const char* searched = code >= 0 && code < static_cast<int>(std::size(kSearchedColumns))
                               ? kSearchedColumns[code]
                               : nullptr;
    if (searched == nullptr)
        throw db::Error("Unknown product search column " + std::to_string(code));
    // A column name cannot be bound as a value, so it is joined into the SQL text; it comes from
    // the fixed table, not from the request. The null check has to stay above, as a string cannot
    // be built from a null pointer.
    const std::string column = searched;
    if (match == 0) q.sql("AND " + column + " LIKE :sTesto", "sTesto", starting_with(text));
    if (match == 1) q.sql("AND " + column + " LIKE :sTesto", "sTesto", containing(text));
    // Code 9 is P.DTALTERACAO, so an equality search compares with a parsed date and refuses text
    // that is not one. Modes 0 and 1 use the text as it is, for this column too.
    if (match == 2 && code == 9) {
        const auto date = db::parse_date(text);
        if (!date) throw db::Error("'" + text + "' is not a valid date");
        q.sql("AND " + column + " = :sTesto", "sTesto", *date);
    } else if (match == 2) {
        q.sql("AND " + column + " = :sTesto", "sTesto", text);
    }
    q.sql("ORDER BY " + column + ", P.DESCRICAO");
    return {q.take()};
}

// Turns a column name sent by the caller into a quoted column of produto. The name ends up in the
// SQL text, where no binding is possible, so it passes through the catalogue and the quoting
// first. The result starts with "P.", so the statement must give produto that alias.
std::string product_column(Call& c, const std::string& name) {
    return "P." + db::quote_identifier(c.catalogue().column(c.db(), "produto", name));
}

// Here the caller names the column itself in sCampo, and the text may stand anywhere in it. The
// filters compare names, not codes. A filter on a joined name also drops products without that
// joined row, because a null name equals nothing.
std::vector<Query> get_busca_produtos_app(Call& c) {
    const auto& a = c.args();
    const std::string column = product_column(c, a.text("sCampo"));
    QueryBuilder q;
    q.sql(
         "SELECT P.ID, P.CODI, P.CODALT, P.DESCRICAO, P.REFERENCIA, P.TAMANHO, P.COR, P.CODIGO, "
         "P.UN, P.GRUPO, G.DESCRICAO AS Nome_Grupo, P.CODSUBGP, S.DESCRICA AS Nome_Sub_Grupo, "
         "P.CODLAB, L.NOMELAB AS Nome_Laboratorio, P.CODCAT, C.CATEGO AS Nome_Fabricante, "
         "P.SITUACAO, P.OBS, P.CONTRO, P.LINHA, P.APLICPRD, P.NCMSH, P.DTALTERACAO, P.MARCA, "
         "P.REGISTROMS, P.FABRICANTE, P.VLRPMC, P.DTVAL, P.GENERICO, P.QTEMB, P.CLASSIF, "
         "P.CODCLASS, P.QTD_APRESENTACAO,")
        .sql(kBranchStock)
        .sql("FROM produto P")
        .sql("LEFT JOIN grupo G ON G.CODI = P.GRUPO")
        .sql("LEFT JOIN subgrupo S ON S.CODGRUPO = P.GRUPO AND S.CODSUBGP = P.CODSUBGP")
        .sql("LEFT JOIN laboratorios L ON L.CODLAB = P.CODLAB")
        .sql("LEFT JOIN categoria C ON C.CODCAT = P.ID_CATEGORIA")
        .sql("LEFT JOIN departamento D ON D.Cod_Departamento = P.CODCAT")
        .sql("WHERE P.ID > 0");
    // Each filter applies unless the app sends "Todos".
    const std::pair<const char*, const char*> filters[] = {{"sGrupo", "G.DESCRICAO"},
                                                           {"sSubGrupo", "S.DESCRICA"},
                                                           {"sLaboratorio", "L.NOMELAB"},
                                                           {"sMarca", "P.MARCA"},
                                                           {"sFabricante", "D.Descricao"}};
    // The parameter name doubles as the placeholder: sGrupo adds "AND G.DESCRICAO = :sGrupo" and
    // binds its text there. An empty value does not switch a filter off; it is compared like any
    // other.
    for (const auto& [param, filtered] : filters) {
        if (a.text(param) != "Todos")
            q.sql(std::string("AND ") + filtered + " = :" + param, param, a.text(param));
    }
    q.sql("AND " + column + " LIKE :sTesto", "sTesto", containing(trimmed(a.text("sTesto"))))
        .sql("ORDER BY " + column + ", P.DESCRICAO");
    return {q.take()};
}

// Exact lookup in one column chosen by the caller, with no sort order. When several products share
// the value, all of them are returned.
std::vector<Query> localiza_produto(Call& c) {
    QueryBuilder q;
    q.sql(
         "SELECT P.CODI, P.CODALT, P.REFERENCIA, P.CODIGO, P.DESCRICAO, P.DESCRICAO_PDV, P.UN, "
         "P.LOCALIZACAO, P.ALIQ, P.DTCADASTRO, P.SERVICO, P.CODEST, P.NMEGRUPO, P.CONTRO, "
         "P.CODTRIB, P.NMETRIB, P.RESULTA, P.ALIQUIPI, P.APLICPRD, P.BALANCA, P.CODSUBGP, "
         "P.NMESUBGP, P.CODBARRA, P.REGISTROMS, P.TIPRECEITA, P.TPOUSO, P.NCMSH, P.SITTRIB, "
         "P.CODTPP, P.CODPRDC, P.QNTCMP, P.CODLAB, P.GENERICO, P.TAMANHO, P.COR, P.SLDRES, "
         "P.COMISSAO, P.MOVEST, P.SITUACAO, P.OBS, P.ESTMAX, P.TRIBCOF, P.TRIBPIS, P.MVA, "
         "P.pUSAFUNC, U.PODEFRACIONAR, P.SITTRIB, P.CODCLASS, CL.NOME AS Nome_Fornecedor, "
         "P.QTEMB, P.ESPESSURA, P.LARGURA, P.ML")
        .sql("FROM produto P")
        .sql("LEFT JOIN unid U ON U.UNID = P.UN")
        // A product without a supplier is still found at the terminal.
        .sql("LEFT JOIN cliente CL ON CL.CODICLI = P.FORNECEDOR")
        .sql("WHERE " + product_column(c, c.args().text("sCampo")) + " = :sTesto", "sTesto",
             trimmed(c.args().text("sTesto")));
    return {q.take()};
}

// Products linked to a product through `table` (generics or aggregated products).
std::string linked_products(const std::string& table) {
    // In the link table V, CODPRD is the product asked about and SEQPRD the linked one, whose data
    // is returned. COALESCE keeps products whose SITUACAO is null: comparing null with 'I' is not
    // true and would drop them. The table name is joined into the text unchanged, so it must be a
    // constant in the code.
    return "SELECT P.CODI, P.CODALT, P.REFERENCIA, P.DESCRICAO, P.UN, P.NCMSH, P.REGISTROMS, "
           "P.FABRICANTE, P.APRESENTACAO, P.VLRCOMPRA, P.VLRVENDA, P.VLRVDAMED, P.PVATAC, "
           "P.VLRVEND3, P.VLRVEND4, P.LOCALIZACAO, P.MARCA, G.DESCRICAO AS DESCRICAO_1, "
           "S.DESCRICA, P.NMESEC, P.OBS, P.ESTMIN, P.ESTMAX, P.CLASSIF, P.ML, P.CODIGO, P.LINHA, "
           "P.DTVAL, P.APLICPRD, P.GENERICO\n"
           "FROM " +
           table +
           " V JOIN produto P ON P.CODI = V.SEQPRD\n"
           "LEFT JOIN grupo G ON G.CODI = P.GRUPO\n"
           "LEFT JOIN subgrupo S ON S.CODGRUPO = P.GRUPO AND S.CODSUBGP = P.CODSUBGP\n"
           "WHERE V.CODPRD = :PCODPRD AND COALESCE(P.SITUACAO, '') <> 'I'";
}

// The lambda runs after this function has returned, so it copies the two pointers. They must point
// to string literals or other storage that lasts as long as the registration.
void linked_query(module::Module& m, const char* method, const char* query, const char* table) {
    m.queries(method, {{"idProduto", ParamType::Integer}}, [=](Call& c) {
        return std::vector<Query>{
            {query, linked_products(table), {{"PCODPRD", c.args().integer("idProduto")}}}};
    });
}

}  // namespace

const module::UpdateCode& product_price_update() {
    return kPriceUpdate;
}

const module::UpdateCode& product_touch() {
    return kTouch;
}

void register_products(module::Module& m) {
    // ID finds the row but is not in kProductColumns, so it is not among the values written.
    // ALTEBAL, VLRPMC, VLRPMIC and VLR_PBM are both there and in the "P" list, so either way can
    // change them; VLRVENDA is in the "P" list alone.
    m.batch("GetInsDelProduto", {.list = "ds_Produtos",
                                 .table = "produto",
                                 .key = {"ID"},
                                 .columns = kProductColumns,
                                 .updates = {kPriceUpdate, kTouch}});

    m.queries(
        "GetBuscaProdutos",
        {{"iD", ParamType::Integer}, {"iO", ParamType::Integer}, {"sTesto", ParamType::String}},
        get_busca_produtos);

    m.queries("GetBuscaProdutosApp",
              {{"iD", ParamType::Integer},
               {"sTesto", ParamType::String},
               {"sCampo", ParamType::String},
               {"sGrupo", ParamType::String},
               {"sSubGrupo", ParamType::String},
               {"sLaboratorio", ParamType::String},
               {"sMarca", ParamType::String},
               {"sFabricante", ParamType::String}},
              get_busca_produtos_app);

    m.queries("LocalizaProduto", {{"sCampo", ParamType::String}, {"sTesto", ParamType::String}},
              localiza_produto);

    // Opens a product by its row ID, whereas idProduto in the bar code and supplier queries below
    // is the product code CODI.
    m.query("GetAbrirProdutos", {{"pID", ParamType::Integer}}, [](QueryBuilder& q, const auto& a) {
        q.sql("SELECT * FROM produto WHERE ID = :pID", "pID", a.integer("pID"));
    });

    linked_query(m, "GetBuscaPrdGenerico", "qryBuscaPrdGenerico", "prdvinc");
    linked_query(m, "GetBuscaPrdAgreg", "qryBuscaPrdAgreg", "prdagreg");

    m.query("GetCodigoBarras", {{"idProduto", ParamType::Integer}},
            [](QueryBuilder& q, const auto& a) {
                q.sql("SELECT ID, ID_PRODUTO, GTIN FROM prds_barras")
                    .sql("WHERE ID_PRODUTO = :idProduto", "idProduto", a.integer("idProduto"))
                    .sql("ORDER BY GTIN");
            });

    // ID_PRODUTO holds the product's CODI, the column the bar code search joins it to, not its row
    // ID.
    m.batch("GetInsDelGtins", {.list = "ds_CodigoBarra",
                               .table = "prds_barras",
                               .key = {"ID"},
                               .columns = {{"ID_PRODUTO", Int}, {"GTIN", Text}}});

    m.query("getImgProduto", {{"id", ParamType::Integer}, {"idPro", ParamType::Integer}},
            [](QueryBuilder& q, const auto& a) {
                // Each id narrows the list only when above zero: id 0 with idPro 57 gives the
                // pictures of product 57, and two zeros give the whole table. WHERE TRUE lets
                // either condition start with AND.
                q.sql("SELECT ID, ID_PRODUTO, IMAGEM FROM produto_imagens WHERE TRUE");
                if (a.integer("id") > 0) q.sql("AND ID = :id", "id", a.integer("id"));
                if (a.integer("idPro") > 0)
                    q.sql("AND ID_PRODUTO = :idPro", "idPro", a.integer("idPro"));
                q.sql("ORDER BY ID");
            });

    m.query("GetBuscaFornPrd", {{"idProduto", ParamType::Integer}},
            [](QueryBuilder& q, const auto& a) {
                q.sql(
                     "SELECT F.CODPRD, P.DESCRICAO, F.CODFOR, R.NOME, F.CODPRDFOR, P.REFERENCIA, "
                     "P.CODALT")
                    .sql("FROM fornprd F")
                    .sql("JOIN produto P ON P.CODI = F.CODPRD")
                    .sql("JOIN fornecedor R ON R.CODIFOR = F.CODFOR")
                    .sql("WHERE F.CODPRD = :idProduto", "idProduto", a.integer("idProduto"))
                    .sql("ORDER BY R.NOME");
            });

    // The highest product code in use, which need not be the product added last. On an empty table
    // MAX gives one null row, not an empty result.
    m.scalar("UltimoProduto", {}, ResultType::Integer, "SELECT MAX(CODI) FROM produto");
}

}  // namespace quorvi::methods::masterdata
