#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "module/db/column.h"
#include "module/db/value.h"

namespace quorvi::db {

class Connection;
namespace detail {
class Statement;
struct ResultBuffers;
}  // namespace detail

// The current row of a cursor. Valid until the cursor moves on.
class Row {
  public:
    std::size_t size() const noexcept;
    bool is_null(std::size_t i) const;
    // The cell as a value: integers and BIT as Int (an unsigned value beyond the signed range
    // as Decimal), FLOAT and DOUBLE as Double, DECIMAL as Decimal, DATE, DATETIME/TIMESTAMP
    // and TIME as Date, DateTime and Time (zero dates as stored, 0000-00-00), binary strings
    // as Bytes, other strings as Text.
    Value value(std::size_t i) const;
    // Text, Decimal and Bytes cells without a copy (empty for null and for other kinds).
    std::string_view chars(std::size_t i) const;
    std::vector<Value> values() const;

  private:
    friend class Cursor;
    const detail::ResultBuffers* buffers_ = nullptr;
};

// Rows of a query as the server sends them, one at a time: nothing is buffered beyond the
// current row. While a cursor is open its connection runs no other statement; read it to the
// end or close it first. It must not outlive its connection's lease.
class Cursor {
  public:
    Cursor(Cursor&& other) noexcept;
    Cursor& operator=(Cursor&& other) noexcept;
    Cursor(const Cursor&) = delete;
    Cursor& operator=(const Cursor&) = delete;
    ~Cursor();

    // Empty for statements that return no result set.
    const std::vector<Column>& columns() const noexcept { return columns_; }

    // Moves to the next row; false at the end (the cursor is then closed).
    bool next();
    const Row& row() const noexcept { return row_; }
    std::uint64_t rows_read() const noexcept { return rows_read_; }

    // Discards the rows not read and frees the connection for the next statement.
    void close() noexcept;
    bool is_open() const noexcept { return conn_ != nullptr; }

  private:
    friend class Connection;
    Cursor(Connection* conn, std::shared_ptr<detail::Statement> stmt);
    void bind_results();
    void fetch_long_cells();
    void release() noexcept;

    Connection* conn_ = nullptr;
    std::shared_ptr<detail::Statement> stmt_;
    std::vector<Column> columns_;
    std::unique_ptr<detail::ResultBuffers> buffers_;
    Row row_;
    std::uint64_t rows_read_ = 0;
};

}  // namespace quorvi::db
