#pragma once

#include <string>
#include <string_view>

#include "module/catalogue.h"
#include "module/db/connection.h"

namespace quorvi::module {

// A caller's ordering of the rows of `table` as an ORDER BY clause: an optional leading
// "ORDER BY", then column names of the table separated by commas, each optionally followed by
// ASC or DESC; empty for an empty text. Anything else throws db::Error, as the database would
// for a statement it cannot run.
std::string order_clause(db::Connection& conn, Catalogue& cat, std::string_view table,
                         std::string_view text);

}  // namespace quorvi::module
