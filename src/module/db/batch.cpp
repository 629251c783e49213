/*
 * Sends many rows in as few INSERT statements as the parameter limit and the server's packet size
 * allow. The span form of insert_rows() does the work: it cuts the values into chunks of whole
 * rows and sends each as parameter arrays or as one multi-row statement. The other overload
 * flattens its rows for it, and insert_new_rows() falls back to single rows when a key is already
 * taken. execute_each() is separate and runs any statement row by row.
 */
#include "module/db/batch.h"

#include <optional>

namespace quorvi::db {
namespace {

// Upper bound of the bytes a value takes in an execute packet: type, null bit, length prefix.
std::size_t wire_size(const Value& v) {
    switch (v.kind()) {
        case Value::Kind::Text:
            return 12 + v.get_if<std::string>()->size();
        case Value::Kind::Bytes:
            return 12 + v.get_if<Bytes>()->data.size();
        case Value::Kind::Decimal:
            return 12 + v.get_if<Decimal>()->text.size();
        default:
            return 17;
    }
}

// For 2 rows of 3 columns this appends "(?,?,?),(?,?,?)" to `head`.
std::string insert_sql(const std::string& head, std::size_t rows, std::size_t k) {
    std::string group = "(";
    for (std::size_t c = 0; c < k; ++c) group += c == 0 ? "?" : ",?";
    group += ')';
    std::string sql = head;
    sql.reserve(head.size() + rows * (group.size() + 1));
    for (std::size_t r = 0; r < rows; ++r) {
        if (r != 0) sql += ',';
        sql += group;
    }
    return sql;
}

}  // namespace

std::string quote_identifier(std::string_view name) {
    // Doubling backquotes can't help an empty name or one with a NUL, so both are refused. The
    // name a`b comes out as `a``b`.
    if (name.empty() || name.find('\0') != std::string_view::npos)
        throw Error("invalid identifier '" + std::string(name) + "'");
    std::string out = "`";
    for (char c : name) {
        if (c == '`') out += '`';
        out += c;
    }
    return out + '`';
}

InsertResult insert_rows(Connection& conn, std::string_view table,
                         std::span<const std::string> columns, std::span<const Value> values,
                         InsertForm form) {
    const std::size_t k = columns.size();
    // Must come before the divisions by k below; the upper limit also keeps kMaxStatementParams /
    // k at 1 or more.
    if (k == 0 || k > kMaxStatementParams)
        throw Error("an insert needs between 1 and 65535 columns, not " + std::to_string(k));
    if (values.size() % k != 0)
        throw Error("the values do not form whole rows of " + std::to_string(k) + " columns");
    InsertResult result;
    const std::size_t total_rows = values.size() / k;
    if (total_rows == 0) return result;

    std::string head = "INSERT INTO " + quote_identifier(table) + " (";
    for (std::size_t c = 0; c < k; ++c) {
        if (c != 0) head += ',';
        head += quote_identifier(columns[c]);
    }
    head += ") VALUES ";

    bool arrays = form == InsertForm::Arrays && total_rows > 1 && conn.takes_arrays();
    const std::string single_row = arrays ? insert_sql(head, 1, k) : std::string();
    // Arrays have no placeholder limit; a statement still travels in one packet.
    std::size_t max_rows = arrays ? total_rows : kMaxStatementParams / k;
    // The whole statement travels in one packet; keep room for its header and SQL-less parts.
    const std::uint64_t packet = conn.max_packet();
    // The budget is never less than half the packet: 16384 leaves 12288, while 8192 leaves 4096.
    // Subtracting 4096 from a very small packet would wrap around, as the type is unsigned.
    const std::uint64_t budget = packet > 8192 ? packet - 4096 : packet / 2;

    std::size_t row = 0;
    while (row < total_rows) {
        std::size_t rows = 0;
        std::uint64_t bytes = 0;
        while (row + rows < total_rows && rows < max_rows) {
            std::uint64_t row_bytes = 0;
            for (std::size_t c = 0; c < k; ++c)
                row_bytes += wire_size(values[(row + rows) * k + c]);
            // The first row is taken even when it alone exceeds the budget. Otherwise `rows` would
            // stay 0 and the outer loop would never advance.
            if (rows > 0 && bytes + row_bytes > budget) break;
            bytes += row_bytes;
            ++rows;
        }
        const auto chunk = values.subspan(row * k, rows * k);
        std::optional<ExecResult> sent;
        if (arrays && rows > 1) {
            sent = conn.execute_rows(single_row, chunk);
            if (!sent) {
                // A column mixes kinds of values: the rest goes multi-row, within its limit.
                arrays = false;
                max_rows = kMaxStatementParams / k;
                // `row` has not moved, so the same rows are cut again under the lower limit. With
                // 4 columns that is 16383 rows at most.
                continue;
            }
        }
        const ExecResult r =
            sent ? *sent : conn.execute_positional(insert_sql(head, rows, k), chunk);
        // Later statements generate keys of their own, so only the first one sets this.
        if (result.statements == 0) result.first_id = r.insert_id;
        result.rows += r.affected_rows;
        ++result.statements;
        row += rows;
    }
    return result;
}

InsertResult insert_rows(Connection& conn, std::string_view table,
                         std::span<const std::string> columns,
                         std::span<const std::vector<Value>> rows, InsertForm form) {
    std::vector<Value> flat;
    flat.reserve(rows.size() * columns.size());
    for (std::size_t r = 0; r < rows.size(); ++r) {
        // Checked for each row before anything is sent: a short row followed by a long one could
        // still add up to whole rows, with the values shifted into the wrong columns.
        if (rows[r].size() != columns.size())
            throw Error("row " + std::to_string(r) + " has " + std::to_string(rows[r].size()) +
                        " values for " + std::to_string(columns.size()) + " columns");
        flat.insert(flat.end(), rows[r].begin(), rows[r].end());
    }
    return insert_rows(conn, table, columns, flat, form);
}

void insert_new_rows(Connection& conn, std::string_view table,
                     const std::vector<std::string>& columns,
                     const std::vector<std::vector<Value>>& rows) {
    if (rows.empty()) return;
    try {
        insert_rows(conn, table, columns, rows);
        return;
    } catch (const Error& e) {
        if (!e.is_duplicate_key()) throw;
    }
    // Starts again from the first row, including those that earlier statements already stored.
    // Only a unique key that refuses them keeps them from being stored twice, so the table needs
    // one that covers these rows.
    for (const auto& row : rows) {
        try {
            insert_rows(conn, table, columns, std::span(&row, 1));
        } catch (const Error& e) {
            if (!e.is_duplicate_key()) throw;
        }
    }
}

std::uint64_t execute_each(Connection& conn, std::string_view sql, std::span<const Params> rows) {
    std::uint64_t affected = 0;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        try {
            affected += conn.execute(sql, rows[r]).affected_rows;
        } catch (Error& e) {
            // Caught by reference and rethrown with a bare throw, so the caller receives this same
            // object with the row set.
            e.set_row(r);
            throw;
        }
    }
    return affected;
}

}  // namespace quorvi::db
