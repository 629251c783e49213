#pragma once

#include <string>
#include <string_view>

#include "module/catalogue.h"
#include "module/db/connection.h"
#include "module/module.h"

namespace quorvi::methods::system {

// Table and column names come from the caller but are used only when they are names of the
// schema; the condition is the caller's own and is used as given.

// The largest `campo` of `tabela` over the rows meeting `condicao` (all rows when empty);
// 0 when there is none.
std::int32_t ultimo_id(db::Connection& conn, module::Catalogue& cat, std::string_view campo,
                       std::string_view tabela, std::string_view condicao);

// Whether `tabela` has a row meeting `where` (any row when empty). Throws on failure.
bool consulta_existe(db::Connection& conn, module::Catalogue& cat, std::string_view tabela,
                     std::string_view where);

// Deletes the rows of `tabela` meeting `where` (every row when empty). Throws on failure.
void deleta_tab_filhos(db::Connection& conn, module::Catalogue& cat, std::string_view tabela,
                       std::string_view where);

// Whether `sql` reads only, as far as its first word tells: past blanks, comments and opening
// parentheses it is SELECT, WITH, VALUES, SHOW, DESCRIBE, DESC or EXPLAIN. A comment that
// the server runs (/*! ... */, /*M! ... */) is not skipped. Statements that commit on their
// own (CREATE, DROP, ...) are thereby refused; writes hidden inside a query (a function that
// writes) are left to the read-only transaction.
bool is_query(std::string_view sql);

// UltimoId, Consultar, ConsultaExiste, ConsultarCampo, DeletaTabFilhos, GetGenerico.
void register_generic_lookups(module::Module& m);

}  // namespace quorvi::methods::system
