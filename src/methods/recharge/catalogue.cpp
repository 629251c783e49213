/*
 * Publishes the batch writes and the filtered reads of five recharge tables: operators, their
 * states, their products and two tables of where a product is offered. The writes are plain
 * declarations of table, key and columns, while the reads build one SELECT per call and skip each
 * filter whose argument is empty. Rows of different tables are tied by CODIGOOPERADORA and
 * CODIGOPRODUTO, not by their key CONTROLE, so a change to those columns touches both halves.
 */
#include "methods/recharge/catalogue.h"

namespace quorvi::methods::recharge {
namespace {

using namespace module::notation;

// "Matches": LIKE with the caller's text as the whole pattern.
void matching(QueryBuilder& q, const Arguments& a, const char* param, const char* column) {
    // An empty argument adds no condition, so it means "no filter" and not "match the empty text".
    // No wildcard is added either: opera = "12%" finds the codes starting with 12, opera = "12"
    // just that code. The names in param and column become part of the SQL text and must stay
    // constants of this code; the value alone is bound.
    if (!a.text(param).empty())
        q.sql(std::string("AND ") + column + " LIKE :" + param, param, a.text(param));
}

// Here a % in the text is an ordinary character, which suits a lookup by the row key CONTROLE.
void equal_to(QueryBuilder& q, const Arguments& a, const char* param, const char* column) {
    if (!a.text(param).empty())
        q.sql(std::string("AND ") + column + " = :" + param, param, a.text(param));
}

// CONTROLE is declared Int for operadoras but Text for the four other tables, so check the key's
// type before copying a declaration.
void register_writes(module::Module& m) {
    // "A" finds the operator by its code, which terminals know, rather than by CONTROLE.
    m.batch("GetInsDelOperadoras", {.table = "operadoras",
                                    .key = {"CONTROLE"},
                                    .columns = {{"CONTROLE", Int},
                                                {"CODIGOOPERADORA", Text},
                                                {"NOMEOPERADORA", Text},
                                                {"ULTIMAATUALIZACAOOPERADORA", DateTime},
                                                {"TIPOOPERADORA", Text}},
                                    .codes = "ID",
                                    .updates = {{"A",
                                                 {"CODIGOOPERADORA"},
                                                 {{"CODIGOOPERADORA", Text},
                                                  {"NOMEOPERADORA", Text},
                                                  {"ULTIMAATUALIZACAOOPERADORA", DateTime},
                                                  {"TIPOOPERADORA", Text}}}}});

    // No update exists for these tables: clients delete and insert again.
    m.batch("GetInsDelOperadoraEstados",
            {.table = "operadoraestados",
             .key = {"CONTROLE"},
             .columns = {{"CONTROLE", Text}, {"CODIGOOPERADORA", Text}, {"ESTADOOPERADORA", Text}},
             .codes = "ID"});

    // The Modelo filter of GetOperadoraVendas reaches MODELORECARGA through this table's CONTROLE.
    // A product that is deleted and inserted again must therefore keep its CONTROLE, or its
    // earlier sales no longer pass that filter.
    m.batch("GetInsDelOperadoraProdutos", {.table = "operadoraprodutos",
                                           .key = {"CONTROLE"},
                                           .columns = {{"CONTROLE", Text},
                                                       {"CODIGOOPERADORA", Text},
                                                       {"CODIGOPRODUTO", Text},
                                                       {"NOMEPRODUTO", Text},
                                                       {"PRECOCOMPRAPRODUTO", Float},
                                                       {"PRECOVENDAPRODUTO", Float},
                                                       {"PRECOVARIAVELPRODUTO", Float},
                                                       {"VALORMINIMOPRODUTO", Float},
                                                       {"VALORMAXIMOPRODUTO", Float},
                                                       {"VALORINCREMENTOPRODUTO", Float},
                                                       {"VALIDADEPRODUTO", Int},
                                                       {"MODELORECARGA", Text}},
                                           .codes = "ID"});

    // Shares its first three columns with operaprodpin and differs in the last, which is what lets
    // register_reads serve both tables from one loop.
    m.batch("GetInsDelOperaProdOnLine", {.table = "operaprodonline",
                                         .key = {"CONTROLE"},
                                         .columns = {{"CONTROLE", Text},
                                                     {"CODIGOOPERADORA", Text},
                                                     {"CODIGOPRODUTO", Text},
                                                     {"DDDPRODUTO", Text}},
                                         .codes = "ID"});

    m.batch("GetInsDelOperaProdPIN", {.table = "operaprodpin",
                                      .key = {"CONTROLE"},
                                      .columns = {{"CONTROLE", Text},
                                                  {"CODIGOOPERADORA", Text},
                                                  {"CODIGOPRODUTO", Text},
                                                  {"ESTADOSPRODUTOPIN", Text}},
                                      .codes = "ID"});
}

void register_reads(module::Module& m) {
    // An operator is of a kind by its own TIPOOPERADORA or by a product of that model, linked
    // through the operator's code, which both tables carry.
    m.queries(
        "GetOperadoras",
        {{"opera", ParamType::String}, {"Tipo", ParamType::String}, {"campos", ParamType::String}},
        [](Call& c) {
            const auto& a = c.args();
            QueryBuilder q;
            // The fixed condition CONTROLE > 0 opens the WHERE clause, so each later filter can
            // start with AND whichever of them are given. It also leaves out rows whose key is
            // zero or negative.
            q.sql("SELECT " + c.catalogue().column_list(c.db(), "operadoras", a.text("campos")))
                .sql("FROM operadoras WHERE CONTROLE > 0");
            matching(q, a, "opera", "CODIGOOPERADORA");
            // The parentheses keep the OR inside this one filter; without them an operator with a
            // matching product would be returned even when its code fails the opera filter. An
            // operator of TIPOOPERADORA "X" that has a product of model "Y" is found by Tipo "X"
            // and by Tipo "Y". The subquery cannot repeat an operator, as a join to its products
            // would.
            if (!a.text("Tipo").empty())
                q.sql("AND (TIPOOPERADORA LIKE :Tipo OR CODIGOOPERADORA IN (SELECT")
                    .sql("CODIGOOPERADORA FROM operadoraprodutos WHERE MODELORECARGA LIKE :Tipo))",
                         "Tipo", a.text("Tipo"));
            q.sql("ORDER BY NOMEOPERADORA");
            return std::vector<Query>{q.take()};
        });

    m.query("GetOperadoraEstados", {{"Id", ParamType::String}},
            [](QueryBuilder& q, const Arguments& a) {
                q.sql("SELECT * FROM operadoraestados WHERE CONTROLE > 0");
                equal_to(q, a, "Id", "CONTROLE");
                q.sql("ORDER BY ESTADOOPERADORA");
            });

    m.query("GetOperadoraProdutos",
            {{"Id", ParamType::String},
             {"IdOp", ParamType::String},
             {"IdPrd", ParamType::String},
             {"Tipo", ParamType::String}},
            [](QueryBuilder& q, const Arguments& a) {
                q.sql("SELECT * FROM operadoraprodutos WHERE CONTROLE > 0");
                equal_to(q, a, "Id", "CONTROLE");
                // Filters narrow each other: IdOp with Tipo gives just that operator's products of
                // that model.
                matching(q, a, "IdOp", "CODIGOOPERADORA");
                matching(q, a, "IdPrd", "CODIGOPRODUTO");
                matching(q, a, "Tipo", "MODELORECARGA");
                q.sql("ORDER BY NOMEPRODUTO");
            });

    struct Offer {
        const char* method;
        const char* table;
        const char* order;
    };
    for (const Offer o : {Offer{"GetOperadoraProdDDD", "operaprodonline", "DDDPRODUTO"},
                          Offer{"GetOperadoraProdPIN", "operaprodpin", "ESTADOSPRODUTOPIN"}}) {
        // The handler runs long after the loop has ended, so it captures its Offer by value; a
        // reference would dangle. The copied pointers stay valid because they point to string
        // literals.
        m.queries(
            o.method,
            {{"Id", ParamType::String},
             {"IdOp", ParamType::String},
             {"IdPrd", ParamType::String},
             {"campos", ParamType::String}},
            [o](Call& c) {
                const auto& a = c.args();
                QueryBuilder q;
                q.sql("SELECT " + c.catalogue().column_list(c.db(), o.table, a.text("campos")))
                    .sql(std::string("FROM ") + o.table + " WHERE CONTROLE > 0");
                equal_to(q, a, "Id", "CONTROLE");
                matching(q, a, "IdOp", "CODIGOOPERADORA");
                matching(q, a, "IdPrd", "CODIGOPRODUTO");
                q.sql(std::string("ORDER BY ") + o.order);
                return std::vector<Query>{q.take()};
            });
    }
}

}  // namespace

void register_catalogue(module::Module& m) {
    register_writes(m);
    register_reads(m);
}

}  // namespace quorvi::methods::recharge
