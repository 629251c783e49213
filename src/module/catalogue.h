#pragma once

#include <chrono>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

#include "module/db/connection.h"

namespace quorvi::module {

// The schema's table and column names, read from the database's own catalogue, so that a
// name a caller gives is used only when it is one of them. Cached; read again when a name is
// missing (a table created since), at most once a second.
class Catalogue {
  public:
    // The table's name as the schema spells it, or throws db::Error like the database would.
    std::string table(db::Connection& conn, std::string_view name);
    // The column's name as the schema spells it, or throws db::Error.
    std::string column(db::Connection& conn, std::string_view table, std::string_view name);
    // A caller's comma-separated column list as SQL: each name a column of `table` (quoted as
    // the schema spells it), or "*" for all of them. Throws db::Error on any other name.
    std::string column_list(db::Connection& conn, std::string_view table, std::string_view list);

  private:
    using Columns = std::unordered_map<std::string, std::string>;  // lower case -> as spelt
    struct Table {
        std::string name;
        Columns columns;
    };
    const Table* find(std::string_view table) const;
    void load(db::Connection& conn);
    bool reload_allowed() const;

    std::mutex mutex_;
    std::unordered_map<std::string, Table> tables_;  // by lower-case name
    std::chrono::steady_clock::time_point loaded_{};
    bool ever_loaded_ = false;
};

}  // namespace quorvi::module
