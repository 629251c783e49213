#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quorvi::db {

// SQL written with :name parameters, turned into the positional form the server prepares.
struct NamedSql {
    std::string sql;                 // each :name replaced by ?
    std::vector<std::string> names;  // one per ?, in order; a name may repeat
};

// A parameter is a colon followed by a letter, digit, '_' or '$' (or any non-ASCII byte), and
// continues over those characters. Text inside '...', "...", `...` and comments (--, #, /* */)
// is copied unchanged, as are "::" and ":=". A bare '?' is refused (Error): positional
// parameters would not line up with the names.
NamedSql parse_named_sql(std::string_view text);

}  // namespace quorvi::db
