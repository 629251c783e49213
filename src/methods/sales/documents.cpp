/*
 * Registers the methods through which terminals list pre-sales, DAVs and service orders, load one
 * of them and write its coupon data back. The three kinds share one pattern: a listing by branch,
 * an item listing by header id, a header and items pair that loading() builds from a Document, and
 * an "A" batch that status_write() builds. Apart from the optional filter of CarregaPVConciliacao,
 * the SQL is constant and the handlers only bind arguments to it. load_pre_sale() gives server
 * code the same pre-sale header and items as queries still to be run.
 */
#include "methods/sales/documents.h"

#include "module/wire_values.h"

namespace quorvi::methods::sales {
namespace {

using namespace module::notation;

// The delivery columns appear twice, as terminals read them.
constexpr const char* kPendingPreSales =
    "SELECT P.ID, P.ID_FILIAL, P.DATA_PV, P.HORA_PV, P.SITUACAO, P.CCF, P.VALOR, P.IDPESSOA, "
    "P.IDCONVENIO, P.CPF_CNPJ_CLIENTE, P.NOME_CLIENTE, P.VENDEDOR AS vendedor, "
    "V.NOME AS Nome_Vendedor, P.TAXADESCONTO, P.DESCONTO, P.TAXAACRESCIMO, P.ACRESCIMO, "
    "P.SUBTOTAL, P.TOTAL, P.OBSERVACAO, P.ENTREGA, P.ID_ENTREGADOR, P.ID_ENDERECO, "
    "P.HORA_SAIDA, P.HORA_CHEGADA, P.LIBER_SUSPENSO, P.LIBER_LIMITE, P.LIBER_DIAS, P.NUM_FICHA, "
    "P.ENTREGA, P.ID_ENTREGADOR, P.ID_ENDERECO, P.VALOR_ENTREGA "
    "FROM ecf_pre_venda_cabecalho P JOIN vendedor V ON V.VENDEDOR = P.VENDEDOR "
    "WHERE P.SITUACAO = 'P' AND P.ID_FILIAL = :idFilial ORDER BY P.ID DESC";
// Cancelled items stay in this list and are told apart by CANCELADO, whereas kDavItemList leaves
// them out.
constexpr const char* kPreSaleItemList =
    "SELECT ID_PRODUTO, NOME_PRODUTO, ID_ECF_PRE_VENDA_CABECALHO, ITEM, CODLOC, CANCELADO, "
    "TABELA, QUANTIDADE, VALOR_UNITARIO, VALOR_TOTAL, TAXADESCONTO, DESCONTO, TAXAACRESCIMO, "
    "ACRESCIMO, ARREDONDAMENTO, VALOR_LIQUIDO, NREGISTRO, VALOR_ENTREGA "
    "FROM ecf_pre_venda_detalhe WHERE ID_ECF_PRE_VENDA_CABECALHO = :id ORDER BY ITEM";
// Only pending pre-sales match, so a ticket number can be used again once its earlier pre-sale has
// left state 'P'.
constexpr const char* kPreSaleByTicket =
    "SELECT ID FROM ecf_pre_venda_cabecalho WHERE SITUACAO = 'P' AND NUM_FICHA = :NumFicha "
    "LIMIT 1";
// Ends inside the WHERE clause on purpose: CarregaPVConciliacao may add another condition and then
// adds the ORDER BY.
constexpr const char* kPreSalesOfPeriod =
    "SELECT ID, DATA_PV, HORA_PV, SITUACAO, VALOR FROM ecf_pre_venda_cabecalho "
    "WHERE DATA_PV BETWEEN :DataIni AND :DataFim";
// The placeholder must keep the name of the method's parameter, because RetornaAtividade passes
// its arguments on through c.params() unchanged.
constexpr const char* kLineOfBusiness =
    "SELECT RAMO_DE_ATIVEIDADE FROM filial WHERE CODFIL = :idFilial";

// The validity test is strict: on the 10th, a DAV with DTVALIDADE at the 10th 00:00 is left out
// and one of the 11th is listed. A null DTVALIDADE fails the comparison too, and the inner join
// leaves out a DAV whose seller is not in vendedor.
constexpr const char* kPendingDavs =
    "SELECT D.ID, D.ID_PESSOA, D.ID_EMPRESA, D.NUMERO_DAV, D.NUMERO_ECF, D.CCF, D.COO, "
    "D.NOME_DESTINATARIO, D.CPF_CNPJ_DESTINATARIO, D.DATA_EMISSAO, D.HORA_EMISSAO, D.SITUACAO, "
    "D.TAXA_ACRESCIMO, D.ACRESCIMO, D.TAXA_DESCONTO, D.DESCONTO, D.SUBTOTAL, D.VALOR, D.IMPRESSO, "
    "D.HASH_TRIPA, D.HASH_INCREMENTO, D.OBS, D.TIPO_PAGAMENTO, D.VENDEDOR, D.DTVALIDADE, "
    "D.RECADO_MOBILE, D.DTENTREGA, V.NOME AS Nome_Vendedor "
    "FROM dav_cabecalho D JOIN vendedor V ON V.VENDEDOR = D.VENDEDOR "
    "WHERE D.SITUACAO = 'P' AND D.ID_EMPRESA = :idFilial AND D.DTVALIDADE > :today "
    "ORDER BY D.ID DESC";
// COALESCE keeps the items whose CANCELADO is null; a bare <> 'S' would yield null for them and
// drop them. The join to produto is an inner one, so an item whose product row is gone does not
// appear.
constexpr const char* kDavItemList =
    "SELECT D.ID, D.ID_DAV_CABECALHO, D.ID_PRODUTO, D.NUMERO_DAV, D.DATA_EMISSAO, D.ITEM, "
    "D.QUANTIDADE, D.VALOR_UNITARIO, D.VALOR_TOTAL, D.CANCELADO, D.MESCLA_PRODUTO, "
    "D.GTIN_PRODUTO, D.NOME_PRODUTO, D.UNIDADE_PRODUTO, D.TOTALIZADOR_PARCIAL, D.HASH_TRIPA, "
    "D.HASH_INCREMENTO, D.TAXA_ICMS, D.ECF_ICMS_ST, D.ID_LOCAL, D.ACRESCIMO, D.TAXA_ACRESCIMO, "
    "D.DESCONTO, D.TAXA_DESCONTO, D.VALOR_LIQUIDO, D.CONTROLADO, D.LOTE, D.NOTIFI, D.DTPRES, "
    "D.NREGISTRO, D.COMPRA, D.NDOCUM, D.TPDOCU, D.ORGEXP, D.UFCOMP, D.TPOREC, D.IDADE, D.SEXO, "
    "D.ID_FUNCIONARIO, D.ID_FILIAL, D.VENDEDOR, D.TABELA, P.REFERENCIA, P.UN, P.RESULTA, P.ALIQ, "
    "P.PLIQUIDO, P.PBRUTO, P.CODIGO AS REFERENCIA_P_T, P.SITTRIB, P.MOVEST, P.CODTRIB, "
    "P.TRIBPIS, P.TRIBCOF, P.CODTPP FROM dav_detalhe D JOIN produto P ON P.CODI = D.ID_PRODUTO "
    "WHERE D.ID_DAV_CABECALHO = :id AND COALESCE(D.CANCELADO, '') <> 'S' ORDER BY D.ITEM";

// The discount rate is null when there is nothing to discount from.
constexpr const char* kOpenServiceOrders =
    "SELECT O.ID, O.ID_CLIENTE, C.CPF, C.NOME AS Nome_Cliente, O.ID_VENDEDOR, O.VENDEDOR, "
    "V.NOME AS Nome_Vendedor, O.ID_CONSULTOR, O.ID_CODFIL, O.ID_STATUS, O.ID_USUAB, O.ID_USUFC, "
    "O.DTORCAMENTO, O.DTABERTURA, O.DTFECHAMENTO, "
    "(O.VLRDVPECAS + O.VLRDVSERV) / NULLIF(O.VLRSUBPECAS + O.VLRSUBSERV, 0) * 100 AS PDESCONTO, "
    "O.VLRDVPECAS + O.VLRDVSERV AS VDESCONTO, O.VLRTOTAL, O.OBS_OS, O.NUM_FABRICACAO_ECF, "
    "O.COD_VENDA, O.NUMERO_CAIXA, O.NUMERO_CUPOM, O.idUsuario_Ab, O.DTALTERACAO "
    "FROM os_cabecalho O LEFT JOIN cliente C ON C.CODICLI = O.ID_CLIENTE "
    "LEFT JOIN vendedor V ON V.VENDEDOR = O.VENDEDOR "
    "WHERE O.ID_CODFIL = :idFilial AND COALESCE(O.SITUACAO, '') <> 'F' ORDER BY O.ID DESC";
// The left join keeps an item whose product is not in produto, with the P columns null. Cancelled
// items are listed too.
constexpr const char* kServiceOrderItemList =
    "SELECT I.ID, I.ID_CABECALHO, I.ID_CODFUN, I.ID_CODUSU, I.ID_PRODUTO, P.CODALT, P.REFERENCIA, "
    "P.UN, P.RESULTA, P.ALIQ, P.PLIQUIDO, P.PBRUTO, P.CODIGO AS REFERENCIA_P_T, P.SITTRIB, "
    "P.MOVEST, P.CODTRIB, P.TRIBPIS, P.TRIBCOF, P.DESCRICAO AS Descricao_Produto, P.CODTPP, "
    "I.QTD_TOT, I.UNITARIO, I.VLRTOTAL, I.DESC_VLR, I.DESC_PER, I.DT_ITEM, I.ID_CODLOC, "
    "I.TOTALLIQ, P.TOTPARC, I.CANCELADO, I.idEntregue, I.TABELA "
    "FROM os_detalhe I LEFT JOIN produto P ON P.CODI = I.ID_PRODUTO "
    "WHERE I.ID_CABECALHO = :id ORDER BY I.ID";

// A document and its items, as the loading methods read them.
struct Document {
    // All three statements take the document's id as :ID, whatever the method's own parameter is
    // called. A new Document must keep that placeholder, or loading() and load_pre_sale() bind
    // nothing to it.
    const char* header;  // every column of the header :ID
    const char* items;   // every column of its items
    // Because cancelled items count, a document whose items are all cancelled still loads.
    const char* count;   // how many items it has, cancelled ones included
};
constexpr Document kPreSale = {
    "SELECT * FROM ecf_pre_venda_cabecalho WHERE ID = :ID",
    "SELECT * FROM ecf_pre_venda_detalhe WHERE ID_ECF_PRE_VENDA_CABECALHO = :ID ORDER BY ITEM",
    "SELECT COUNT(*) FROM ecf_pre_venda_detalhe WHERE ID_ECF_PRE_VENDA_CABECALHO = :ID"};
constexpr Document kDav = {"SELECT * FROM dav_cabecalho WHERE ID = :ID",
                           "SELECT * FROM dav_detalhe WHERE ID_DAV_CABECALHO = :ID ORDER BY ITEM",
                           "SELECT COUNT(*) FROM dav_detalhe WHERE ID_DAV_CABECALHO = :ID"};
// Service order items are ordered by their own ID, as in kServiceOrderItemList, while the other
// two documents order by ITEM.
constexpr Document kServiceOrder = {"SELECT * FROM os_cabecalho WHERE ID = :ID",
                                    "SELECT * FROM os_detalhe WHERE ID_CABECALHO = :ID ORDER BY ID",
                                    "SELECT COUNT(*) FROM os_detalhe WHERE ID_CABECALHO = :ID"};

// A header is loaded only when it has items; without any the answer is null, not a list.
void loading(module::Module& m, const char* name, const char* items_name, const char* param,
             const Document& doc) {
    // The handlers run after loading() has returned, so they capture doc and param by value. Both
    // hold only pointers to text, which must outlive the module's use of them; string literals do.
    m.method(name, MethodKind::Read, {{param, ParamType::Integer}}, ResultType::DataSets,
             [doc, param](Call& c) -> Result {
                 // Renames the argument: idPrevenda = 7 on the wire becomes ID = 7 in the
                 // statements.
                 const db::Params p = {{"ID", c.args().integer(param)}};
                 // An id with no header and a header with no items both count 0 here and get the
                 // same null answer.
                 if (c.db().scalar(doc.count, p).int64_or(0) == 0) return NullResult{};
                 return module::dataset_list(c, {{.name = "Q", .sql = doc.header, .params = p}});
             });
    // No count is made for the items method: a document without items gets an empty dataset here,
    // not null.
    m.queries(items_name, {{param, ParamType::Integer}}, [doc, param](Call& c) {
        return std::vector<Query>{
            {.name = "Q", .sql = doc.items, .params = {{"ID", c.args().integer(param)}}}};
    });
}

// Only "A" has a statement: the terminal records the coupon it printed for each document.
module::BatchSpec status_write(std::string table, Bindings columns) {
    // ID must be among the columns because the key refers to it. The list was taken by value, so
    // {CCF, SITUACAO} becomes {ID, CCF, SITUACAO} without touching the caller's.
    columns.insert(columns.begin(), {"ID", Int});
    return {.table = std::move(table), .key = {"ID"}, .columns = std::move(columns), .codes = "A"};
}

}  // namespace

// Only the count runs here. The header and item statements are handed back unexecuted, so an error
// in either of them shows up where the caller runs it, not in message.
PreSaleLoad load_pre_sale(db::Connection& conn, std::int32_t id) {
    PreSaleLoad out;
    try {
        const db::Params p = {{"ID", id}};
        if (conn.scalar(kPreSale.count, p).int64_or(0) == 0) {
            out.message = "Sem dados";
            return out;
        }
        out.ds.push_back({.name = "Q", .sql = kPreSale.header, .params = p});
        out.items.push_back({.name = "Q", .sql = kPreSale.items, .params = p});
    } catch (const db::Error& e) {
        // The count is the only database call in the block and comes before both lists are filled,
        // so a caller that finds a database error in message finds ds and items empty.
        out.message = e.what();
    }
    return out;
}

void register_documents(module::Module& m) {
    // The inner join to vendedor hides a pre-sale whose seller has no row there.
    m.query("LocalizaPreVenda", {{"idFilial", ParamType::Integer}},
            [](QueryBuilder& q, const Arguments& a) {
                q.sql(kPendingPreSales).bind("idFilial", a.integer("idFilial"));
            });
    m.query("LocalizaPreVendaItens", {{"id", ParamType::Integer}},
            [](QueryBuilder& q, const Arguments& a) {
                q.sql(kPreSaleItemList).bind("id", a.integer("id"));
            });
    loading(m, "CarregaPreVenda", "CarregaPreVendaItens", "idPrevenda", kPreSale);
    m.scalar("IdPrevenda", {{"NumFicha", ParamType::Integer}}, ResultType::Integer,
             kPreSaleByTicket);
    // The bounds keep their time of day.
    m.query("CarregaPVConciliacao",
            {{"DataIni", ParamType::DateTime},
             {"DataFim", ParamType::DateTime},
             {"Situacao", ParamType::String}},
            [](QueryBuilder& q, const Arguments& a) {
                // BETWEEN includes both bounds. With DataFim at the 31st 00:00, a DATA_PV of the
                // 31st 09:00 falls outside the period.
                q.sql(kPreSalesOfPeriod)
                    .bind("DataIni", module::to_db_date_time(a.date_time("DataIni")))
                    .bind("DataFim", module::to_db_date_time(a.date_time("DataFim")));
                // An empty Situacao means no filter, so pre-sales in every situation are answered.
                if (!a.text("Situacao").empty())
                    q.sql("AND SITUACAO = :Situacao", "Situacao", a.text("Situacao"));
                // Added last, since the optional condition has to stand before the ordering.
                q.sql("ORDER BY ID");
            });
    // Terminals must get a line of business: 1 for a branch not found, and on any failure.
    m.method("RetornaAtividade", MethodKind::Read, {{"idFilial", ParamType::Integer}},
             ResultType::Integer, [](Call& c) -> Result {
                 try {
                     const auto rows = c.db().fetch_all(kLineOfBusiness, c.params());
                     if (rows.rows.empty()) return std::int32_t{1};
                     // A branch that exists but has a null line of business answers 0, not the 1
                     // of the other fallbacks.
                     return rows.rows.front().front().int32_or(0);
                 } catch (const std::exception&) {
                     return std::int32_t{1};
                 }
             });

    // Uses queries() rather than query() because the statement needs the server's current day,
    // which comes from the Call; a query() handler sees only the arguments.
    m.queries("LocalizaDAV", {{"idFilial", ParamType::Integer}}, [](Call& c) {
        db::Params p = c.params();
        p.set("today", c.today());
        return std::vector<Query>{{.name = "Q", .sql = kPendingDavs, .params = std::move(p)}};
    });
    m.query("LocalizaDAVItens", {{"id", ParamType::Integer}},
            [](QueryBuilder& q, const Arguments& a) {
                q.sql(kDavItemList).bind("id", a.integer("id"));
            });
    // CarregaDAVItens answers cancelled items as well, unlike LocalizaDAVItens.
    loading(m, "CarregaDAV", "CarregaDAVItens", "idDAV", kDav);

    // The discount rate is worked out over parts and services together: discounts of 10 and 5 on
    // subtotals of 100 and 50 give 15 / 150 * 100 = 10.
    m.query("LocalizaOS", {{"idFilial", ParamType::Integer}},
            [](QueryBuilder& q, const Arguments& a) {
                q.sql(kOpenServiceOrders).bind("idFilial", a.integer("idFilial"));
            });
    m.query("LocalizaOSItens", {{"id", ParamType::Integer}},
            [](QueryBuilder& q, const Arguments& a) {
                q.sql(kServiceOrderItemList).bind("id", a.integer("id"));
            });
    // The parameter is called idDAV here too, but its value is an ID of os_cabecalho.
    loading(m, "CarregaDAVOS", "CarregaDAVOSItens", "idDAV", kServiceOrder);

    // A row with ID 7 and CCF 120 stores that coupon on pre-sale 7. Once SITUACAO is no longer
    // 'P', LocalizaPreVenda and IdPrevenda stop finding it.
    m.batch("GetGravaPreVenda",
            status_write("ecf_pre_venda_cabecalho", {{"CCF", Int}, {"SITUACAO", Text}}));
    // SITUACAO is stored as received, and any value but 'P' takes the DAV off the LocalizaDAV
    // list.
    m.batch("GetGravaDAV",
            status_write("dav_cabecalho",
                         {{"SITUACAO", Text}, {"CCF", Int}, {"NUMERO_ECF", Text}, {"COO", Int}}));
    // Invoiced whatever the row says of its state.
    m.batch("GetGravaDAVOS", status_write("os_cabecalho", {{"NUMERO_CUPOM", Int},
                                                           {"NUM_FABRICACAO_ECF", Text},
                                                           {"NUM_CCF", Int},
                                                           {"NUM_COO", Int},
                                                           {"SITUACAO", Text, constant("E")},
                                                           {"ID_STATUS", Int, constant(6)}}));
}

}  // namespace quorvi::methods::sales
