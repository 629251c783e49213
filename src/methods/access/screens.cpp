/*
 * Registers the batch writes and the queries over programs, screens, levels and access rights. The
 * writes are declared as data: table, key, typed columns and the dependent rows that block a
 * delete. The reads are assembled on each call: a base SELECT, then one condition for each filter
 * that was given, then the ordering. Filter values are passed beside the SQL under a placeholder's
 * name, while table and column names are written into its text.
 */
#include "methods/access/screens.h"

#include <utility>

namespace quorvi::methods::access {
namespace {

using namespace module::notation;

// A delete refused while `table` has rows whose `columns` hold the row's key columns, in key
// order; the refusal names the row by its DESCRICAO.
module::Dependent kept_while_in(std::string table, std::vector<std::string> columns,
                                const std::string& what) {
    // The first column goes in its own field and the rest in more_columns: {"ID_PROGRAMA",
    // "ID_TELA"} gives column ID_PROGRAMA and more_columns {"ID_TELA"}. The list must not be
    // empty, since front() and begin() + 1 need an element.
    return {.table = std::move(table),
            .column = columns.front(),
            .message = what + " possui ",
            .named_by = "DESCRICAO",
            .after = ", não pode ser excluído! ",
            .more_columns = std::vector<std::string>(columns.begin() + 1, columns.end())};
}

// The four members answer an empty text when they receive no rows.
const std::optional<std::string> kNothingReceived = "";

void register_writes(module::Module& m) {
    m.batch("getInsDelProgramas", {.table = "programas",
                                   .key = {"ID"},
                                   .columns = {{"ID", Text}, {"DESCRICAO", Text}},
                                   .kept_by = {kept_while_in("telas", {"ID_PROGRAMA"}, "Telas")},
                                   .empty_answer = kNothingReceived});

    // A screen is identified by program and ID together, so the dependent columns follow that
    // order: ID_PROGRAMA matches ID_PROGRAMA and ID_TELA matches ID. Rights on the same ID under
    // another program do not block the delete.
    m.batch("getInsDelTelas",
            {.table = "telas",
             .key = {"ID_PROGRAMA", "ID"},
             .columns =
                 {{"ID_PROGRAMA", Text}, {"ID", Text}, {"DESCRICAO", Text}, {"MENU_VISIVEL", Text}},
             .kept_by = {kept_while_in("telas_acesso", {"ID_PROGRAMA", "ID_TELA"}, "Telas_acesso")},
             .empty_answer = kNothingReceived});

    m.batch("getInsDelNiveis", {.table = "niveis",
                                .key = {"ID"},
                                .columns = {{"ID", Int}, {"DESCRICAO", Text}},
                                .kept_by = {kept_while_in("usu", {"ID_NIVEL"}, "usuario")},
                                .empty_answer = kNothingReceived});

    // No kept_by here: this declaration names no dependent rows that would hold back the delete of
    // a right. SENHA_SUP is marked as a secret both here and in GetTelas_Acesso, so the two
    // declarations belong together.
    m.batch("getInsDelTelas_Acesso", {.table = "telas_acesso",
                                      .key = {"ID"},
                                      .columns = {{"ID", Int},
                                                  {"ID_NIVEL", Int},
                                                  {"ID_PROGRAMA", Text},
                                                  {"ID_TELA", Text},
                                                  {"VISUALIZA", Text},
                                                  {"INSERE", Text},
                                                  {"ALTERA", Text},
                                                  {"EXCLUI", Text},
                                                  {"SENHA_SUP", Text}},
                                      .secrets = {"SENHA_SUP"},
                                      .empty_answer = kNothingReceived});
}

// The caller's columns of `table` whose ID is above 0, with DESCRICAO containing Descricao
// when it is given.
QueryBuilder described(Call& c, const std::string& table) {
    const auto& a = c.args();
    QueryBuilder q;
    // The fixed condition on ID lets every later fragment begin with AND. The statement is left
    // open at its end, so callers can add filters, and ORDER BY must come last.
    q.sql("SELECT " + c.catalogue().column_list(c.db(), table, a.text("Campos")) + " FROM " +
          table + " WHERE ID > 0");
    if (!a.text("Descricao").empty())
        q.sql("AND DESCRICAO LIKE :Descricao", "Descricao", containing(a.text("Descricao")));
    return q;
}

// A condition on `column` when the parameter is given, with its value trimmed.
void equal_if_given(QueryBuilder& q, const Arguments& a, const char* column, const char* param) {
    // The parameter's name is also the placeholder's name. For column A.ID_NIVEL and parameter
    // ID_NIV, a value of "3 " adds "AND A.ID_NIVEL = :ID_NIV" with 3 as its value; an empty one
    // adds nothing, so that column does not filter.
    if (a.text(param).empty()) return;
    q.sql(std::string("AND ") + column + " = :" + param, param, trimmed(a.text(param)));
}

void register_reads(module::Module& m) {
    const Param campos = {"Campos", ParamType::String};
    const Param descricao = {"Descricao", ParamType::String};
    for (const auto& [name, table] :
         {std::pair{"GetProgramas", "programas"}, std::pair{"GetNiveis", "niveis"}}) {
        // The two methods differ only in their table. The handler keeps its own copy of the name
        // because it runs on later calls, when the loop's variables are gone.
        m.queries(name, {{"Id", ParamType::String}, descricao, campos},
                  [table = std::string(table)](Call& c) {
                      QueryBuilder q = described(c, table);
                      equal_if_given(q, c.args(), "ID", "Id");
                      q.sql("ORDER BY ID");
                      return std::vector<Query>{q.take()};
                  });
    }

    m.queries("GetTelas",
              {{"ID_Prog", ParamType::String}, {"Id", ParamType::String}, descricao, campos},
              [](Call& c) {
                  QueryBuilder q = described(c, "telas");
                  // Id alone can match screens of several programs; ID_Prog narrows the result to
                  // one of them.
                  equal_if_given(q, c.args(), "ID", "Id");
                  equal_if_given(q, c.args(), "ID_PROGRAMA", "ID_Prog");
                  q.sql("ORDER BY ID_PROGRAMA, ID");
                  return std::vector<Query>{q.take()};
              });

    // A right comes once for every screen of that ID, in whichever program.
    m.query("GetTelas_Acesso",
            {{"ID", ParamType::String},
             {"ID_NIV", ParamType::String},
             {"ID_PROG", ParamType::String},
             {"ID_TEL", ParamType::String}},
            [](QueryBuilder& q, const Arguments& a) {
                // The join compares only the screen's ID: a right whose ID_TELA exists in two
                // programs gives two rows, each with its own T.SENHA, and a right without a
                // matching screen gives none. WHERE TRUE lets each optional filter begin with AND.
                q.sql("SELECT A.*, T.SENHA FROM telas_acesso A JOIN telas T ON T.ID = A.ID_TELA")
                    .sql("WHERE TRUE");
                equal_if_given(q, a, "A.ID", "ID");
                equal_if_given(q, a, "A.ID_NIVEL", "ID_NIV");
                // This filters the program stored in the right, not that of the joined screen, so
                // it does not reduce those repeated rows.
                equal_if_given(q, a, "A.ID_PROGRAMA", "ID_PROG");
                equal_if_given(q, a, "A.ID_TELA", "ID_TEL");
                q.sql("ORDER BY A.ID_NIVEL, A.ID_PROGRAMA, A.ID_TELA").secrets({"SENHA_SUP"});
            });
}

}  // namespace

void register_screens(module::Module& m) {
    register_writes(m);
    register_reads(m);
}

}  // namespace quorvi::methods::access
