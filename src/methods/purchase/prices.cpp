/*
 * Saves and reads costs and sale prices by product and branch, and reads the price parameters of
 * entry items. Saving is purely declarative: three batches pair a received list with a table, its
 * key and a set of column bindings, and two of them write the same table with different sets.
 * Reading builds the SQL piece by piece, with values bound by name and the arguments deciding
 * which conditions are added. What a zero argument means differs between the queries, so check
 * each one before changing a caller.
 */
#include "methods/purchase/prices.h"

#include "module/db/error.h"

namespace quorvi::methods::purchase {
namespace {

using namespace module::notation;

// The branch and product of a price row are fixed when it is created.
const std::vector<std::string> kOwner = {"ID_PRODUTO", "ID_FILIAL"};

// A subset of kCostAndPrice without the sale-price columns, so a cost-only save does not bind
// them.
const Bindings kCost = {{"ID_PRODUTO", Int},  {"ID_FILIAL", Int},     {"VLRCUSTO", Float},
                        {"VLRCOMPRA", Float}, {"VLRCUSTOMED", Float}, {"DTALTERACAO", Date}};

// DTVAL and the two HASH columns are bound only in this set.
const Bindings kSalePrice = {{"ID_PRODUTO", Int},     {"ID_FILIAL", Int},  {"TABELA", Text},
                             {"MARGEM", Float},       {"VLRVENDA", Float}, {"VLRCOMISSAO", Float},
                             {"PVANTERIOR", Float},   {"DESCOMAX", Float}, {"TEMDESCO", Text},
                             {"DTALTERACAO", Date},   {"DTVAL", Date},     {"HASH_TRIPA", Text},
                             {"HASH_INCREMENTO", Int}};

// The cost table also keeps a sale price, as clients have always stored it there.
const Bindings kCostAndPrice = {{"ID_PRODUTO", Int},   {"ID_FILIAL", Int},   {"TABELA", Text},
                                {"VLRCUSTO", Float},   {"VLRCOMPRA", Float}, {"VLRCUSTOMED", Float},
                                {"MARGEM", Float},     {"VLRVENDA", Float},  {"VLRCOMISSAO", Float},
                                {"PVANTERIOR", Float}, {"DESCOMAX", Float},  {"TEMDESCO", Text},
                                {"DTALTERACAO", Date}};

// Rows by key, product and branch, each only when given.
void price_rows(QueryBuilder& q, const char* table, const Arguments& a) {
    // The ID > 0 condition gives every later filter a WHERE to follow with AND. With no filter
    // given, all rows with a positive ID come back. The table name goes into the text unbound, so
    // it must stay a fixed name from the code, as both callers pass it.
    q.sql(std::string("SELECT * FROM ") + table + " WHERE ID > 0");
    if (a.integer("Pid") > 0) q.sql("AND ID = :Pid", "Pid", a.integer("Pid"));
    // Filters add up rather than replace each other: Pid 7 with IdFilial 2 finds row 7 only if it
    // belongs to branch 2.
    if (a.integer("IdProduto") > 0)
        q.sql("AND ID_PRODUTO = :IdProduto", "IdProduto", a.integer("IdProduto"));
    if (a.integer("IdFilial") > 0)
        q.sql("AND ID_FILIAL = :IdFilial", "IdFilial", a.integer("IdFilial"));
}

}  // namespace

void register_prices(module::Module& m) {
    m.batch("GravaPreco", {.list = "dsPrecos",
                           .table = "kvtppc",
                           .key = {"ID"},
                           .columns = kCostAndPrice,
                           .insert_only = kOwner});
    // Writes the same table as GravaPreco, so both methods can update one row, found by ID.
    m.batch("GravaPrecoCusto", {.list = "dsPrecoCusto",
                                .table = "kvtppc",
                                .key = {"ID"},
                                .columns = kCost,
                                .insert_only = kOwner});
    // Sale prices go to a table of their own; saving here does not touch the sale price kept in
    // kvtppc.
    m.batch("GravaPrecoVenda", {.list = "dsPrecoVenda",
                                .table = "kvtppv",
                                .key = {"ID"},
                                .columns = kSalePrice,
                                .insert_only = kOwner});

    // Selects all columns, so the sale price stored beside the cost is returned as well.
    m.query("GetPrecoCusto",
            {{"Pid", ParamType::Integer},
             {"IdProduto", ParamType::Integer},
             {"IdFilial", ParamType::Integer}},
            [](QueryBuilder& q, const Arguments& a) { price_rows(q, "kvtppc", a); });

    m.query("GetPrecoVenda",
            {{"Pid", ParamType::Integer},
             {"IdProduto", ParamType::Integer},
             {"IdFilial", ParamType::Integer},
             {"Tabela", ParamType::String}},
            [](QueryBuilder& q, const Arguments& a) {
                price_rows(q, "kvtppv", a);
                // Can be appended with AND because price_rows always leaves a WHERE clause open.
                // An empty Tabela returns the rows of every price table.
                if (!a.text("Tabela").empty())
                    q.sql("AND TABELA = :Tabela", "Tabela", a.text("Tabela"));
            });

    m.query(
        "GetConsultaPreco",
        {{"pId", ParamType::Integer},
         {"idEmpresa", ParamType::Integer},
         {"idProduto", ParamType::Integer}},
        [](QueryBuilder& q, const Arguments& a) {
            q.sql(
                "SELECT ID, ID_PRODUTO, ID_FILIAL, TABELA, MARGEM, VLRVENDA, VLRCOMISSAO, "
                "PVANTERIOR, DESCOMAX, TEMDESCO, DTALTERACAO FROM kvtppv");
            // A positive id wins outright: with pId 12 the branch and product arguments are not
            // looked at, even if they contradict the row.
            if (a.integer("pId") > 0) {
                q.sql("WHERE ID = :pId", "pId", a.integer("pId"));
            } else {
                // Refuses the call while the query is still being built, instead of searching for
                // a branch numbered zero.
                if (a.integer("idEmpresa") <= 0)
                    throw db::Error("GetConsultaPreco needs a price id or a branch (idEmpresa)");
                q.sql("WHERE ID_FILIAL = :idEmpresa", "idEmpresa", a.integer("idEmpresa"));
                // Unlike in price_rows, the product is a condition even when it is zero, so
                // leaving it out does not list the whole branch.
                q.sql("AND ID_PRODUTO = :idProduto", "idProduto", a.integer("idProduto"));
            }
            q.sql("ORDER BY TABELA");
        });

    m.query("GetParametroPreco",
            {{"pId", ParamType::Integer},
             {"idEntrada", ParamType::Integer},
             {"Item", ParamType::Integer}},
            [](QueryBuilder& q, const Arguments& a) {
                // The left join keeps parameters whose TABELA has no row in kvttab; NOME is then
                // null.
                q.sql(
                    "SELECT P.ID, P.ID_LOJA, P.ID_ENTRADA, P.ID_ITEM, P.TABELA, T.NOME, "
                    "P.BASE_P_CALCULO, P.BASE_CALCULO, P.MARGEM, P.VLRVENDA FROM kvtecp P "
                    "LEFT JOIN kvttab T ON T.TABELA = P.TABELA");
                if (a.integer("pId") > 0) {
                    q.sql("WHERE P.ID = :pId", "pId", a.integer("pId"));
                } else {
                    // Entry and item are both bound without a test: a zero matches only rows that
                    // hold zero.
                    q.sql("WHERE P.ID_ENTRADA = :idEntrada", "idEntrada", a.integer("idEntrada"));
                    q.sql("AND P.ID_ITEM = :Item", "Item", a.integer("Item"));
                }
                q.sql("ORDER BY P.ID_LOJA, P.TABELA");
            });
}

}  // namespace quorvi::methods::purchase
