/*
 * Registers the methods that read and write bar orders, their items, the menu tables and the
 * survey answers. The reads build SQL from the call's arguments: ConsultaPedidos adds a condition
 * for each filter that is filled in, while the lookups by key use fixed text. The writes are
 * mostly data: a batch description names the table, the key and the columns, and the module's
 * batch code applies it to the rows received. Caller values reach the SQL as bound parameters, and
 * the requested ordering passes through a parser first.
 */
#include "methods/bar/orders.h"

#include <cmath>

#include "module/ordering.h"

namespace quorvi::methods::bar {
namespace {

using namespace module::notation;

// CODIGO, the item's own key that ConsultaItens returns, is not in this list, so a value a client
// sends for it is not stored. ITEM and ITEM_COMP are taken from the client as they come.
const Bindings kItem = {{"CODIGOPEDIDO", Int},    {"ITEM", Int},
                        {"ITEM_COMP", Int},       {"CODIGOPRODUTO", Int},
                        {"QUANTIDADE", Float},    {"QTD_MONTADA", Float},
                        {"VALORUNITARIO", Float}, {"DETALHES", Text},
                        {"IMPRESSO", Text},       {"PRECOCUSTO", Float},
                        {"JUNCAOMESA", Text},     {"VALOR_TOTAL", Float},
                        {"DESCONTO", Float},      {"VALOR_LIQUIDO", Float},
                        {"VALOR_TAXA", Float},    {"TAMANHO", Text},
                        {"ID_COLABORADOR", Int},  {"FLAG", Text},
                        {"HORA_PED", Text}};

// Kept at namespace scope because the lambda of GravaItensPedidoBar captures nothing and runs
// after registration has returned. No key is named, since these rows are only inserted.
const module::BatchSpec kItems = {.table = "itenspedido", .columns = kItem, .row_by_row = true};

const module::BatchSpec kSurvey = {
    .table = "pesquisa",
    .columns = {{"DT_PESQUISA", DateTime}, {"BEM_ATENDIDO", Text}, {"QUALIDADE", Text}},
    .row_by_row = true};

void register_reads(module::Module& m) {
    // The TAG and the date range always apply. The other filters are optional: a number of 0 or
    // less, or an empty text, leaves its condition out. With iNumero 12 and the rest blank, the
    // query gains "AND NUMERO = :iNumero" and nothing more.
    m.queries(
        "ConsultaPedidos",
        {{"pid", ParamType::Integer},
         {"idPessoa", ParamType::Integer},
         {"iNumero", ParamType::Integer},
         {"Situacao", ParamType::String},
         {"StatusPedido", ParamType::String},
         {"ContaSolicitada", ParamType::String},
         {"SelData", ParamType::String},
         {"Ordernar", ParamType::String},
         {"DataInicial", ParamType::DateTime},
         {"DataFinal", ParamType::DateTime}},
        [](Call& c) {
            const auto& a = c.args();
            const db::Params p = c.params();
            QueryBuilder q;
            // The pieces carry no spaces at their ends, here and in the other queries, so the text
            // relies on the builder to part them.
            q.sql("SELECT CODIGO, CODIGOCOLABORADOR, ID_CLIENTE, DATAABERTURA, DATAFECHAMENTO,")
                .sql("NUMERO, NOME, SUBTOTALPAGO, TOTALSERVICO, VALORTOTALITENS, TOTALDESCONTO,")
                .sql("CODIGOCONTATOFIADO, VALORENTREGA, CODIGOCONTATOCLIENTE, TAG,")
                .sql("TIPODOCUMENTODESTINATARIO, NUMERODOCUMENTODESTINATARIO, NOTAEMITIDA,")
                .sql("CONTASOLICITADA, STATUS_PEDIDO, QTD_PARTICIPANTE_CONTA, VLR_POR_PESSOA,")
                .sql("TROCO, ID_ECF_CAIXA, ID_EMPRESA, TIPO_PED, VALOR_COUVERT, CALCULA_COUVERT,")
                .sql("IDTURNO FROM pedidos")
                .sql("WHERE TAG = :Situacao", "Situacao", a.text("Situacao"));
            // "A" searches by opening date; any other value, the empty text included, searches by
            // closing date. BETWEEN takes in both ends, and an order whose DATAFECHAMENTO is NULL
            // never matches a closing range. The column name is one of two literals, so joining it
            // into the text brings in nothing from the caller.
            const char* moment = a.text("SelData") == "A" ? "DATAABERTURA" : "DATAFECHAMENTO";
            // The dates are bound from the call's converted parameters. The pointers from find are
            // followed without a check, which rests on both names being declared in the parameter
            // list above; rename them in both places.
            q.sql(std::string("AND ") + moment + " BETWEEN :DataInicial AND :DataFinal")
                .bind("DataInicial", *p.find("DataInicial"))
                .bind("DataFinal", *p.find("DataFinal"));
            if (a.integer("pid") > 0) q.sql("AND CODIGO = :pid", "pid", a.integer("pid"));
            if (a.integer("idPessoa") > 0)
                q.sql("AND ID_CLIENTE = :idPessoa", "idPessoa", a.integer("idPessoa"));
            if (a.integer("iNumero") > 0)
                q.sql("AND NUMERO = :iNumero", "iNumero", a.integer("iNumero"));
            if (!a.text("StatusPedido").empty())
                q.sql("AND STATUS_PEDIDO = :StatusPedido", "StatusPedido", a.text("StatusPedido"));
            if (!a.text("ContaSolicitada").empty())
                q.sql("AND CONTASOLICITADA = :ContaSolicitada", "ContaSolicitada",
                      a.text("ContaSolicitada"));
            // The caller's ordering is parsed, never appended as SQL.
            const std::string order =
                module::order_clause(c.db(), c.catalogue(), "pedidos", a.text("Ordernar"));
            // Without an ordering there is no ORDER BY, and the rows come in whatever order the
            // database picks.
            if (!order.empty()) q.sql(order);
            return std::vector<Query>{q.take()};
        });

    // No ORDER BY here: a caller that wants the items by ITEM has to sort them itself.
    m.query("ConsultaItens", {{"pid", ParamType::Integer}},
            [](QueryBuilder& q, const Arguments& a) {
                q.sql(
                     "SELECT CODIGO, CODIGOPEDIDO, ITEM, ITEM_COMP, CODIGOPRODUTO, QUANTIDADE, "
                     "QTD_MONTADA,")
                    .sql(
                        "VALORUNITARIO, DETALHES, IMPRESSO, PRECOCUSTO, JUNCAOMESA, VALOR_TOTAL, "
                        "DESCONTO,")
                    .sql("VALOR_LIQUIDO, VALOR_TAXA, TAMANHO, ID_COLABORADOR, FLAG, HORA_PED")
                    .sql("FROM itenspedido WHERE CODIGOPEDIDO = :pid", "pid", a.integer("pid"));
            });

    // The inner join leaves out links to an observation that no longer exists, so DESCRICAO comes
    // from a real row of observacoes.
    m.query("ConsultaObservacao", {{"pid", ParamType::Integer}},
            [](QueryBuilder& q, const Arguments& a) {
                q.sql("SELECT G.CODIGOGRUPOS, G.CODIGOOBSERVACAO, O.DESCRICAO")
                    .sql("FROM grupos_observacoes G INNER JOIN observacoes O")
                    .sql("ON O.CODIGO = G.CODIGOOBSERVACAO")
                    .sql("WHERE G.CODIGOGRUPOS = :pid ORDER BY O.DESCRICAO", "pid",
                         a.integer("pid"));
            });

    m.query("ConsultaComplemento", {{"pid", ParamType::Integer}},
            [](QueryBuilder& q, const Arguments& a) {
                q.sql("SELECT G.CODIGOGRUPOS, G.CODIGOCOMPLEMENTO, C.DESCRICAO, C.VALOR")
                    .sql("FROM grupos_complementos G INNER JOIN complementos C")
                    .sql("ON C.CODIGO = G.CODIGOCOMPLEMENTO")
                    .sql("WHERE G.CODIGOGRUPOS = :pid ORDER BY C.DESCRICAO", "pid",
                         a.integer("pid"));
            });

    m.query(
        "ConsultaCategoria", {{"descricao", ParamType::String}},
        [](QueryBuilder& q, const Arguments& a) {
            // The PROD_ISUMOS condition is fixed, which lets the optional description filter
            // simply follow with AND. An empty description lists all groups marked 'P'.
            q.sql("SELECT CODI, DESCRICAO, PROD_ISUMOS, img FROM grupo WHERE PROD_ISUMOS = 'P'");
            if (!a.text("descricao").empty())
                q.sql("AND DESCRICAO LIKE :descricao", "descricao",
                      containing(a.text("descricao")));
            q.sql("ORDER BY DESCRICAO");
        });

    // Money answers are exact to four decimals, which the scalar reads do not give.
    m.method("ValorComplemento", MethodKind::Read, {{"pid", ParamType::Integer}},
             ResultType::Currency, [](Call& c) -> Result {
                 // A NULL price counts as 0. The price is scaled and then rounded, not cut: 12.34
                 // should become 123400 ten-thousandths, and a floating product a hair below that
                 // would lose one unit if truncated.
                 const db::Value v = c.db().scalar(
                     "SELECT VALOR FROM complementos WHERE CODIGO = :pid", c.params());
                 return module::Currency{std::llround(v.double_or(0.0) * module::Currency::kScale)};
             });

    // Looks for an order with TAG 'A' on the given table number. Should several be open there,
    // LIMIT 1 without an ORDER BY returns one of them, with no promise as to which.
    m.scalar("PedidoAberto", {{"pNumero", ParamType::Integer}}, ResultType::Integer,
             "SELECT CODIGO FROM pedidos WHERE NUMERO = :pNumero AND TAG = 'A' LIMIT 1");
}

void register_writes(module::Module& m) {
    // "C" asks for the bill; "A" records the fiscal counter and situation of the order.
    m.batch("GravaPedidoBar",
            {.table = "pedidos",
             .key = {"CODIGO"},
             .columns = {{"ID_CLIENTE", Int},
                         {"DATAABERTURA", DateTime},
                         {"NUMERO", Int},
                         {"NOME", Text},
                         {"VALORENTREGA", Float},
                         {"QTD_PARTICIPANTE_CONTA", Int},
                         {"ID_EMPRESA", Int},
                         {"ID_ECF_CAIXA", Int},
                         {"IDTURNO", Int},
                         {"TIPO_PED", Text},
                         {"CALCULA_COUVERT", Text},
                         {"TAG", Text, constant("A")},
                         {"STATUS_PEDIDO", Text, constant("A")}},
             .codes = "I",
             .updates = {{"C",
                          {"CODIGO"},
                          {{"CODIGO", Int},
                           {"CONTASOLICITADA", Text, constant("S")},
                           {"STATUS_PEDIDO", Text, constant("S")},
                           {"QTD_PARTICIPANTE_CONTA", Int},
                           {"VLR_POR_PESSOA", Float},
                           {"DATAFECHAMENTO", DateTime}}},
                         {"A", {"CODIGO"}, {{"CODIGO", Int}, {"CCF", Int}, {"SITUACAO", Text}}}}});

    // Clients send these with any Tipo: every row is inserted, each on its own.
    m.recording("GravaItensPedidoBar", {{"Tipo", ParamType::String}, {"ds", ParamType::DataSets}},
                [](Call& c) { module::apply_batch(c, kItems, "I", c.list("ds")); });
    // Tipo is declared so that clients may send it, but the lambda does not read it and passes "I"
    // itself.
    m.recording("GravaPesquisa", {{"Tipo", ParamType::String}, {"ds", ParamType::DataSets}},
                [](Call& c) { module::apply_batch(c, kSurvey, "I", c.list("ds")); });

    // Works on the table categoria, which is not the one ConsultaCategoria reads: that query
    // selects from grupo.
    m.batch(
        "GetInsDelCategoria",
        {.table = "categoria", .key = {"CODCAT"}, .columns = {{"CODCAT", Int}, {"CATEGO", Text}}});
}

}  // namespace

void register_orders(module::Module& m) {
    register_reads(m);
    register_writes(m);
}

}  // namespace quorvi::methods::bar
