#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "module/db/connection.h"
#include "module/db/value.h"

namespace quorvi::db {

// The most parameters one statement may carry.
inline constexpr std::size_t kMaxStatementParams = 65535;

struct InsertResult {
    std::uint64_t rows = 0;      // rows the server reports inserted
    std::size_t statements = 0;  // INSERT statements sent
    // The key the table generated for the first row (AUTO_INCREMENT), 0 when it generated none:
    // a row inserted alone links its children by this, never by the highest key read after.
    std::uint64_t first_id = 0;
};

// How several rows travel.
enum class InsertForm {
    // One single-row INSERT prepared once and run with arrays of parameters, a statement per
    // max_allowed_packet's worth of rows, where the server takes arrays (MariaDB): the server
    // parses one short statement instead of one with a placeholder per value. Elsewhere, and
    // for rows whose columns mix kinds of values, MultiRow.
    Arrays,
    // INSERT ... VALUES (...), (...): at most 65535 / k rows each (k columns), fewer where the
    // rows would not fit the server's max_allowed_packet.
    MultiRow,
};

// Inserts rows into `table`. `values` holds the rows one after the other, k values each.
// Statements run in order; on a failure the statements before it stay applied and the failing
// one follows the server's atomicity. Table and column names are quoted as identifiers, but
// must come from the schema, never from a caller.
InsertResult insert_rows(Connection& conn, std::string_view table,
                         std::span<const std::string> columns, std::span<const Value> values,
                         InsertForm form = InsertForm::Arrays);
InsertResult insert_rows(Connection& conn, std::string_view table,
                         std::span<const std::string> columns,
                         std::span<const std::vector<Value>> rows,
                         InsertForm form = InsertForm::Arrays);

// Inserts `rows` (values in the order of `columns`) as insert_rows does. A row refused by a
// unique key counts as stored already, whether a concurrent call stored it or another of these
// rows is the same: the rows then go one by one and those refused are skipped.
void insert_new_rows(Connection& conn, std::string_view table,
                     const std::vector<std::string>& columns,
                     const std::vector<std::vector<Value>>& rows);

// Runs `sql` once per row, in order, and returns the rows affected in all. Stops at the first
// failure, whose Error (message unchanged) carries the 0-based row; rows before it stay
// applied.
std::uint64_t execute_each(Connection& conn, std::string_view sql, std::span<const Params> rows);

// `name` as a MySQL identifier: in backquotes, inner backquotes doubled.
std::string quote_identifier(std::string_view name);

}  // namespace quorvi::db
