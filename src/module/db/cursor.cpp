/*
 * Streams the result of a prepared statement row by row. The Cursor constructor turns the result
 * metadata into column descriptions and one bound buffer per column, next() has the client library
 * write a row into those buffers, and Row converts a cell when asked for it. Cells and binds share
 * their indexes, and the binds hold raw pointers into the cells. An open cursor is registered as
 * its connection's active_cursor_; release() undoes that and drains the statement, whether the
 * cursor ends by its last row, an error, close() or destruction.
 */
#include "module/db/cursor.h"

#include <errmsg.h>
#include <mysql.h>

#include <algorithm>
#include <limits>
#include <string>

#include "module/db/connection.h"
#include "module/db/statement.h"
#include "ops/metrics.h"

namespace quorvi::db {
namespace detail {

// The form a cell is fetched in, coarser than the server's types: every integer type shares Int,
// and strings, decimals and other types without a case in describe() share Chars.
enum class CellKind : unsigned char { Null, Int, Bits, Double, Chars, Date, DateTime, Time };

// The landing place for one column, reused for each row. The library writes through pointers to
// these members, so a Cell must not move once describe() has run.
struct Cell {
    CellKind kind = CellKind::Null;
    Value::Kind chars_kind = Value::Kind::Text;  // Text, Bytes or Decimal
    std::int64_t i = 0;
    double d = 0;
    MYSQL_TIME t{};
    std::vector<char> buf;
    // Set by each fetch to the full length of the value, which can exceed buf.size();
    // fetch_long_cells() detects a cut cell that way.
    unsigned long length = 0;
    my_bool is_null = 0;
    my_bool error = 0;
    bool is_unsigned = false;
};

// Two parallel vectors, one entry per column. The Cursor holds them through a unique_ptr, so
// moving it leaves the bound addresses valid.
struct ResultBuffers {
    std::vector<Cell> cells;
    std::vector<MYSQL_BIND> binds;
};

}  // namespace detail

namespace {

using detail::Cell;
using detail::CellKind;

// Strings start with a modest buffer; a longer cell grows it (see fetch_long_cells).
constexpr unsigned long kInitialChars = 1024;

// Names are copied because the metadata is freed right after the columns are described. The bind
// must arrive zeroed, since only the members its type needs are set.
void describe(const MYSQL_FIELD& f, Column& c, Cell& cell, MYSQL_BIND& b) {
    c.name.assign(f.name, f.name_length);
    c.org_name.assign(f.org_name, f.org_name_length);
    c.table.assign(f.table, f.table_length);
    c.org_table.assign(f.org_table, f.org_table_length);
    c.schema.assign(f.db, f.db_length);
    c.type = static_cast<FieldType>(f.type);
    c.length = f.length;
    c.decimals = f.decimals;
    c.flags = f.flags;
    c.charsetnr = f.charsetnr;
    const MARIADB_CHARSET_INFO* cs = mariadb_get_charset_by_nr(f.charsetnr);
    // An unknown character set counts as one byte per character, so the result is never 0.
    c.bytes_per_char = cs != nullptr && cs->char_maxlen > 0 ? cs->char_maxlen : 1;

    b.is_null = &cell.is_null;
    b.length = &cell.length;
    b.error = &cell.error;
    switch (f.type) {
        case MYSQL_TYPE_TINY:
        case MYSQL_TYPE_SHORT:
        case MYSQL_TYPE_LONG:
        case MYSQL_TYPE_INT24:
        case MYSQL_TYPE_LONGLONG:
        case MYSQL_TYPE_YEAR:
            // All widths are fetched as 64 bits. The sign flag goes to both the bind, for the
            // library's conversion, and the cell, for value() to interpret the same bits later.
            cell.kind = CellKind::Int;
            cell.is_unsigned = (f.flags & UNSIGNED_FLAG) != 0;
            b.buffer_type = MYSQL_TYPE_LONGLONG;
            b.buffer = &cell.i;
            b.is_unsigned = cell.is_unsigned;
            break;
        case MYSQL_TYPE_FLOAT:
        case MYSQL_TYPE_DOUBLE:
            cell.kind = CellKind::Double;
            b.buffer_type = MYSQL_TYPE_DOUBLE;
            b.buffer = &cell.d;
            break;
        case MYSQL_TYPE_DATE:
        case MYSQL_TYPE_NEWDATE:
            cell.kind = CellKind::Date;
            b.buffer_type = MYSQL_TYPE_DATE;
            b.buffer = &cell.t;
            break;
        case MYSQL_TYPE_DATETIME:
        case MYSQL_TYPE_TIMESTAMP:
        case MYSQL_TYPE_DATETIME2:
        case MYSQL_TYPE_TIMESTAMP2:
            cell.kind = CellKind::DateTime;
            b.buffer_type = MYSQL_TYPE_DATETIME;
            b.buffer = &cell.t;
            break;
        case MYSQL_TYPE_TIME:
        case MYSQL_TYPE_TIME2:
            cell.kind = CellKind::Time;
            b.buffer_type = MYSQL_TYPE_TIME;
            b.buffer = &cell.t;
            break;
        case MYSQL_TYPE_BIT:
            cell.kind = CellKind::Bits;
            // BIT holds at most 64 bits, so eight bytes fit the longest value and no refetch is
            // needed.
            cell.buf.resize(8);
            b.buffer_type = MYSQL_TYPE_BLOB;
            b.buffer = cell.buf.data();
            b.buffer_length = cell.buf.size();
            break;
        case MYSQL_TYPE_NULL:
            cell.kind = CellKind::Null;
            b.buffer_type = MYSQL_TYPE_NULL;
            break;
        default:
            cell.kind = CellKind::Chars;
            // Decimals are tested before the character set because the server reports numeric
            // columns as binary, which would turn them into Bytes.
            if (f.type == MYSQL_TYPE_DECIMAL || f.type == MYSQL_TYPE_NEWDECIMAL) {
                cell.chars_kind = Value::Kind::Decimal;
            } else if (f.charsetnr == kBinaryCharset) {
                cell.chars_kind = Value::Kind::Bytes;
            }
            // A declared length of 10 gives 16 bytes, 300 gives 300 and 4000000 gives 1024.
            cell.buf.resize(std::clamp<unsigned long>(f.length, 16, kInitialChars));
            b.buffer_type = MYSQL_TYPE_STRING;
            b.buffer = cell.buf.data();
            b.buffer_length = cell.buf.size();
            break;
    }
}

}  // namespace

std::size_t Row::size() const noexcept {
    return buffers_ != nullptr ? buffers_->cells.size() : 0;
}

// The kind is tested too, so a column of type NULL is null whatever its flag says.
bool Row::is_null(std::size_t i) const {
    const Cell& c = buffers_->cells.at(i);
    return c.kind == CellKind::Null || c.is_null;
}

// The view points into the cell's buffer, which the next fetch overwrites or reallocates.
std::string_view Row::chars(std::size_t i) const {
    const Cell& c = buffers_->cells.at(i);
    if (c.kind != CellKind::Chars || c.is_null) return {};
    return {c.buf.data(), std::min<std::size_t>(c.length, c.buf.size())};
}

Value Row::value(std::size_t i) const {
    const Cell& c = buffers_->cells.at(i);
    if (c.is_null) return {};
    switch (c.kind) {
        case CellKind::Null:
            return {};
        case CellKind::Int: {
            // An unsigned 18446744073709551615 sits in i as -1; the cast recovers it, and being
            // above the signed maximum it is returned as Decimal text.
            const auto u = static_cast<std::uint64_t>(c.i);
            if (c.is_unsigned &&
                u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                return Decimal{std::to_string(u)};
            return c.i;
        }
        case CellKind::Bits: {
            // BIT arrives with its highest byte first: bytes 1 and 2 give 1 * 256 + 2 = 258. The
            // cast to unsigned char keeps bytes above 127 from being sign-extended.
            std::uint64_t bits = 0;
            for (std::size_t k = 0; k < std::min<std::size_t>(c.length, 8); ++k)
                bits = bits << 8 | static_cast<unsigned char>(c.buf[k]);
            if (bits > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                return Decimal{std::to_string(bits)};
            return static_cast<std::int64_t>(bits);
        }
        case CellKind::Double:
            return c.d;
        case CellKind::Chars: {
            std::string s(chars(i));
            if (c.chars_kind == Value::Kind::Decimal) return Decimal{std::move(s)};
            if (c.chars_kind == Value::Kind::Bytes) return Bytes{std::move(s)};
            return s;
        }
        case CellKind::Date:
            return Date{static_cast<int>(c.t.year), c.t.month, c.t.day};
        case CellKind::DateTime:
            return DateTime{Date{static_cast<int>(c.t.year), c.t.month, c.t.day}, c.t.hour,
                            c.t.minute, c.t.second, static_cast<unsigned>(c.t.second_part)};
        case CellKind::Time:
            // A TIME can span days, so they are folded into the hours: 2 days and 3 hours become
            // 51 hours.
            return Time{c.t.neg != 0, c.t.day * 24 + c.t.hour, c.t.minute, c.t.second,
                        static_cast<unsigned>(c.t.second_part)};
    }
    return {};
}

std::vector<Value> Row::values() const {
    std::vector<Value> out;
    out.reserve(size());
    for (std::size_t i = 0; i < size(); ++i) out.push_back(value(i));
    return out;
}

// Nothing here executes the statement, so that must have happened already. Without result columns
// the cursor closes at once, and next() returns false.
Cursor::Cursor(Connection* conn, std::shared_ptr<detail::Statement> stmt)
    : conn_(conn), stmt_(std::move(stmt)) {
    conn_->active_cursor_ = this;
    MYSQL_STMT* h = stmt_->handle();
    const unsigned n = mysql_stmt_field_count(h);
    if (n == 0) {
        release();
        return;
    }
    MYSQL_RES* meta = nullptr;
    try {
        // Both vectors get their final size before describe() stores addresses of their elements.
        buffers_ = std::make_unique<detail::ResultBuffers>();
        buffers_->cells.resize(n);
        buffers_->binds.assign(n, MYSQL_BIND{});
        columns_.resize(n);
        meta = mysql_stmt_result_metadata(h);
        if (meta == nullptr) throw Error("the server sent no description of the result's columns");
        const MYSQL_FIELD* fields = mysql_fetch_fields(meta);
        for (unsigned i = 0; i < n; ++i)
            describe(fields[i], columns_[i], buffers_->cells[i], buffers_->binds[i]);
        mysql_free_result(meta);
    } catch (...) {
        // The destructor does not run when a constructor throws, so the connection has to be
        // released here or it would keep pointing at a dead cursor.
        if (meta != nullptr) mysql_free_result(meta);
        release();
        throw;
    }
    row_.buffers_ = buffers_.get();
    bind_results();
}

// The buffers stay where they are on the heap, so neither the binds nor row_ need adjusting; only
// the connection must learn the new address. With conn_ null, the source's destructor does
// nothing.
Cursor::Cursor(Cursor&& other) noexcept
    : conn_(other.conn_),
      stmt_(std::move(other.stmt_)),
      columns_(std::move(other.columns_)),
      buffers_(std::move(other.buffers_)),
      row_(other.row_),
      rows_read_(other.rows_read_) {
    other.conn_ = nullptr;
    if (conn_ != nullptr) conn_->active_cursor_ = this;
}

Cursor& Cursor::operator=(Cursor&& other) noexcept {
    if (this != &other) {
        // The current result must be drained and its connection freed before the members are
        // overwritten.
        release();
        conn_ = other.conn_;
        stmt_ = std::move(other.stmt_);
        columns_ = std::move(other.columns_);
        buffers_ = std::move(other.buffers_);
        row_ = other.row_;
        rows_read_ = other.rows_read_;
        other.conn_ = nullptr;
        if (conn_ != nullptr) conn_->active_cursor_ = this;
    }
    return *this;
}

Cursor::~Cursor() {
    release();
}

void Cursor::close() noexcept {
    release();
}

// The library keeps its own copy of the binds, so this must run again whenever a buffer has moved.
void Cursor::bind_results() {
    MYSQL_STMT* h = stmt_->handle();
    if (mysql_stmt_bind_result(h, buffers_->binds.data()) != 0) {
        // The error details and the connection are saved first: release() makes further calls on
        // the statement, then drops it and clears conn_.
        std::string message = mysql_stmt_error(h);
        std::string sqlstate = mysql_stmt_sqlstate(h);
        unsigned code = mysql_stmt_errno(h);
        Connection* conn = conn_;
        release();
        conn->fail(code, message.c_str(), sqlstate.c_str());
    }
}

bool Cursor::next() {
    if (conn_ == nullptr) return false;
    MYSQL_STMT* h = stmt_->handle();
    int rc = 0;
    {
        // The block ends the timer's life with the fetch, leaving out the handling of the row.
        ops::DbTimer timer;
        rc = mysql_stmt_fetch(h);
    }
    if (rc == MYSQL_NO_DATA) {
        release();
        return false;
    }
    if (rc == 1) {
        std::string message = mysql_stmt_error(h);
        std::string sqlstate = mysql_stmt_sqlstate(h);
        unsigned code = mysql_stmt_errno(h);
        Connection* conn = conn_;
        // Must be set before release(), which would otherwise try to drain a dead connection.
        if (is_connection_lost(code)) conn->lost_ = true;
        release();
        conn->fail(code, message.c_str(), sqlstate.c_str());
    }
    // Reached both for a complete row and for MYSQL_DATA_TRUNCATED, which is no error here: the
    // cut cells are read again.
    fetch_long_cells();
    ++rows_read_;
    return true;
}

// A cell longer than its buffer arrived cut short: read it whole into a buffer of its size,
// and keep that size for the rows still to come.
void Cursor::fetch_long_cells() {
    MYSQL_STMT* h = stmt_->handle();
    bool grown = false;
    for (std::size_t i = 0; i < buffers_->cells.size(); ++i) {
        Cell& c = buffers_->cells[i];
        if (c.kind != CellKind::Chars || c.is_null || c.length <= c.buf.size()) continue;
        // Resizing can move the storage, so the bind's pointer and size are renewed. A 5000-byte
        // cell in a 1024-byte buffer is read again from offset 0; a later one of 3000 bytes then
        // fits.
        c.buf.resize(c.length);
        MYSQL_BIND& b = buffers_->binds[i];
        b.buffer = c.buf.data();
        b.buffer_length = c.buf.size();
        if (mysql_stmt_fetch_column(h, &b, static_cast<unsigned>(i), 0) != 0) {
            std::string message = mysql_stmt_error(h);
            std::string sqlstate = mysql_stmt_sqlstate(h);
            unsigned code = mysql_stmt_errno(h);
            Connection* conn = conn_;
            release();
            conn->fail(code, message.c_str(), sqlstate.c_str());
        }
        grown = true;
    }
    // Without this the next fetch would write through the library's old pointers into freed
    // storage.
    if (grown) bind_results();
}

// Does nothing on a closed cursor, so it may be called repeatedly. Buffers and columns are kept.
void Cursor::release() noexcept {
    if (conn_ == nullptr) return;
    if (!conn_->lost_ && stmt_) {
        MYSQL_STMT* h = stmt_->handle();
        // Reads and drops what the server still has to send for this statement.
        bool ok = mysql_stmt_free_result(h) == 0;
        // A CALL can leave several results, and all must be consumed before the connection takes
        // another command. mysql_stmt_next_result() gives 0 for another result, -1 for none and a
        // positive number for an error.
        while (ok && mysql_stmt_more_results(h)) {
            int rc = mysql_stmt_next_result(h);
            if (rc > 0) ok = false;
            if (rc != 0) break;
            ok = mysql_stmt_free_result(h) == 0;
        }
        // The protocol state is unknown after such a failure: nothing more can be sent.
        if (!ok) conn_->lost_ = true;
    }
    conn_->active_cursor_ = nullptr;
    conn_ = nullptr;
    stmt_.reset();
}

}  // namespace quorvi::db
