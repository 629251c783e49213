/*
 * Resolves table and column names given in any letter case to the spelling the schema uses.
 * table() and column() hold the mutex while they search the cache with find() and, on a miss,
 * refill it with load() and search again. column_list() splits a list and sends each name but "*"
 * through column(), which takes the mutex anew each time.
 */
#include "module/catalogue.h"

#include <algorithm>

#include "module/db/batch.h"
#include "module/db/error.h"
#include "text/ascii.h"

namespace quorvi::module {

using text::lower_ascii;

// Takes no lock itself: the callers hold mutex_. The pointer leads into tables_, so it must not be
// used after a load().
const Catalogue::Table* Catalogue::find(std::string_view table) const {
    auto it = tables_.find(lower_ascii(table));
    return it == tables_.end() ? nullptr : &it->second;
}

bool Catalogue::reload_allowed() const {
    return !ever_loaded_ || std::chrono::steady_clock::now() - loaded_ > std::chrono::seconds(1);
}

void Catalogue::load(db::Connection& conn) {
    std::unordered_map<std::string, Table> tables;
    conn.for_each_row(
        "SELECT TABLE_NAME, COLUMN_NAME FROM information_schema.COLUMNS "
        "WHERE TABLE_SCHEMA = DATABASE()",
        {}, [&](const db::Row& row) {
            const std::string t(row.chars(0));
            const std::string c(row.chars(1));
            auto& entry = tables[lower_ascii(t)];
            entry.name = t;
            entry.columns.emplace(lower_ascii(c), c);
        });
    // Replaced only once the query has finished: if it throws, the old names and load time stay.
    tables_ = std::move(tables);
    loaded_ = std::chrono::steady_clock::now();
    ever_loaded_ = true;
}

std::string Catalogue::table(db::Connection& conn, std::string_view name) {
    std::lock_guard lock(mutex_);
    const Table* t = find(name);
    if (t == nullptr && reload_allowed()) {
        load(conn);
        t = find(name);
    }
    if (t == nullptr) {
        // The same words and number as the database's own answer for a missing table.
        throw db::Error("Table '" + std::string(name) + "' doesn't exist", 1146, "42S02");
    }
    return t->name;
}

std::string Catalogue::column(db::Connection& conn, std::string_view table, std::string_view name) {
    std::lock_guard lock(mutex_);
    // An unknown table also gives null, and so is reported as an unknown column.
    auto lookup = [&]() -> const std::string* {
        const Table* t = find(table);
        if (t == nullptr) return nullptr;
        auto it = t->columns.find(lower_ascii(name));
        return it == t->columns.end() ? nullptr : &it->second;
    };
    const std::string* c = lookup();
    if (c == nullptr && reload_allowed()) {
        load(conn);
        c = lookup();
    }
    if (c == nullptr) {
        throw db::Error(
            "Unknown column '" + std::string(name) + "' in '" + std::string(table) + "'", 1054,
            "42S22");
    }
    return *c;
}

std::string Catalogue::column_list(db::Connection& conn, std::string_view table,
                                   std::string_view list) {
    std::string sql;
    std::size_t start = 0;
    while (start <= list.size()) {
        // The last name has no comma after it, so the list's end stands in: for "a,b" the second
        // pass has start 2 and comma 3, and start 4 ends the loop. An empty list or a trailing
        // comma still yields an empty name, which column() refuses.
        const std::size_t comma = std::min(list.find(',', start), list.size());
        std::string_view name = list.substr(start, comma - start);
        const auto first = name.find_first_not_of(" \t\r\n");
        name = first == std::string_view::npos
                   ? std::string_view{}
                   : name.substr(first, name.find_last_not_of(" \t\r\n") - first + 1);
        if (!sql.empty()) sql += ", ";
        sql += name == "*" ? std::string("*") : db::quote_identifier(column(conn, table, name));
        start = comma + 1;
    }
    return sql;
}

}  // namespace quorvi::module
