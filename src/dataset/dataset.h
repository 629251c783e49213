#pragma once

// A dataset decoded from a stream: its columns and its rows, each row with its state and
// its original, current and proposed values. Cells are nullable and typed; text is UTF-8.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dataset/buffer.h"
#include "dataset/calendar.h"
#include "dataset/types.h"

namespace quorvi::dataset {

// What a cell holds. The column's DataType says how it travelled; the kind says how to read
// it here.
enum class CellKind : std::uint8_t {
    Null,
    Bool,      // dtBoolean
    Int,       // dtSByte .. dtUInt32 and dtInt64
    UInt,      // dtUInt64
    Double,    // dtSingle, dtDouble, dtExtended
    Currency,  // dtCurrency: the value x 10 000
    Decimal,   // dtBCD, dtFmtBCD: canonical decimal text
    Date,      // dtDate: day number
    Time,      // dtTime: milliseconds since midnight
    DateTime,  // dtDateTime, dtDateTimeStamp: day number x 86 400 000 + milliseconds
    Text,      // Ansi and wide strings and memos, as UTF-8
    Bytes,     // binary types, GUIDs and intervals, as they travelled
};

std::string_view cell_kind_name(CellKind k);

class Dataset;

// A row version is stored as a bitmap of the columns that have a value, one 64-bit word per
// 64 columns, then one 8-byte payload per column: the integer, the double's bits, or for
// text a reference (where it lies, its length). The column's type gives the kind.
namespace cell {
inline constexpr unsigned length_bits = 27;  // a text or binary value is below 128 MiB
inline constexpr unsigned offset_bits = 36;
inline constexpr std::uint64_t in_raw = std::uint64_t{1} << 63;
inline std::uint64_t reference(bool raw, std::size_t offset, std::size_t length) {
    return (raw ? in_raw : 0) | (std::uint64_t{length} << offset_bits) | offset;
}
}  // namespace cell

// A read-only view of one cell. Accessors throw Error when the cell is of another kind.
class Value {
  public:
    Value(const Dataset* ds, CellKind kind, std::uint64_t bits)
        : ds_(ds), kind_(kind), bits_(bits) {}

    CellKind kind() const { return kind_; }
    bool is_null() const { return kind_ == CellKind::Null; }

    bool as_bool() const;
    std::int64_t as_int64() const;    // Int, or UInt within range
    std::uint64_t as_uint64() const;  // UInt, or non-negative Int
    double as_double() const;         // Double, Int, UInt, Currency
    std::int64_t currency_units() const;
    // Decimal, Currency and Int as decimal text ("-12.5").
    std::string decimal_text() const;
    std::int32_t day_number() const;  // Date
    Date date() const;
    std::int32_t time_ms() const;  // Time
    TimeOfDay time() const;
    std::int64_t date_time_ms() const;  // DateTime, or Date at midnight
    DateTime date_time() const;
    std::string_view text() const;   // Text
    std::string_view bytes() const;  // Bytes (also Text, as UTF-8)

  private:
    std::int64_t signed_bits() const { return static_cast<std::int64_t>(bits_); }
    std::string_view payload() const;
    [[noreturn]] void wrong_kind(std::string_view wanted) const;

    const Dataset* ds_;
    CellKind kind_;
    std::uint64_t bits_;
};

// The values of one row version: one cell per column.
class Values {
  public:
    Values() = default;
    Values(const Dataset* ds, const std::uint64_t* block, std::size_t n)
        : ds_(ds), present_(block), cells_(block + (n + 63) / 64), n_(n) {}

    bool present() const { return present_ != nullptr; }
    std::size_t size() const { return n_; }
    Value operator[](std::size_t column) const;

  private:
    const Dataset* ds_ = nullptr;
    const std::uint64_t* present_ = nullptr;
    const std::uint64_t* cells_ = nullptr;
    std::size_t n_ = 0;
};

struct RowInfo {
    std::uint32_t id = 0;
    RowState state = RowState::Unchanged;
    std::optional<RowState> prior_state;
    // Start of each version's cells in the dataset's cell array, or -1 when absent.
    std::int64_t version[3] = {-1, -1, -1};
};

class Row {
  public:
    Row(const Dataset* ds, const RowInfo* info) : ds_(ds), info_(info) {}
    std::uint32_t id() const { return info_->id; }
    RowState state() const { return info_->state; }
    std::optional<RowState> prior_state() const { return info_->prior_state; }
    Values version(RowVersion v) const;
    Values original() const { return version(RowVersion::Original); }
    Values current() const { return version(RowVersion::Current); }
    Values proposed() const { return version(RowVersion::Proposed); }
    // The row as it stands: Current when present, else Original.
    Values values() const;

  private:
    const Dataset* ds_;
    const RowInfo* info_;
};

struct ManagerProperties {
    std::string name;
    bool case_sensitive = true;
    bool enforce_constraints = true;
    std::uint32_t locale = 0x0400;
    bool updates_registry = false;
    bool round_to_scale = false;
    bool check_precision = false;
    bool trim_strings_to_length = false;
    bool check_not_null = true;
    bool check_read_only = true;
    friend bool operator==(const ManagerProperties&, const ManagerProperties&) = default;
};

struct TableProperties {
    std::string name;
    std::string source_name;
    std::int32_t source_id = 0;
    std::int32_t tab_id = -1;
    bool case_sensitive = true;
    bool enforce_constraints = true;
    std::uint32_t locale = 0x0400;
    std::int32_t minimum_capacity = 0;
    bool nested = false;
    bool round_to_scale = false;
    bool check_precision = false;
    bool trim_strings_to_length = false;
    bool check_not_null = true;
    bool check_read_only = true;
    std::optional<std::int32_t> inline_data_size;  // from the Table or the ColumnList
    friend bool operator==(const TableProperties&, const TableProperties&) = default;
};

// One item of the updates journal.
struct Change {
    std::optional<std::int32_t> tab_id;
    std::optional<std::uint32_t> row_id;
    std::optional<std::uint32_t> change_number;
};

class Dataset {
  public:
    std::uint16_t storage_version = 0;
    ManagerProperties manager;
    TableProperties table;
    std::vector<Column> columns;
    std::optional<std::uint32_t> save_point;  // of the updates journal
    std::vector<Change> changes;
    // Row versions whose values were not in the platform's order and were read by index.
    std::size_t versions_out_of_order = 0;

    std::size_t row_count() const { return rows_.size(); }
    Row row(std::size_t i) const { return Row(this, &rows_[i]); }
    // Column position by name (case-insensitive), or nothing.
    std::optional<std::size_t> column_index(std::string_view name) const;
    // Row positions in the order changes were made: by the journal's change numbers when the
    // stream has them, then the rows the journal does not name, in stream order.
    std::vector<std::size_t> rows_in_change_order() const;

  private:
    friend class Value;
    friend class Row;
    friend class StreamReader;

    friend class Values;

    // Cells in chunks of 2^cell_shift_ words, each row version within one chunk: they never
    // move.
    const std::uint64_t* cells_at(std::int64_t index) const {
        return cell_chunks_[static_cast<std::size_t>(index) >> cell_shift_].data() +
               (static_cast<std::size_t>(index) & ((std::size_t{1} << cell_shift_) - 1));
    }

    PodBuffer<RowInfo> rows_;
    std::vector<PodBuffer<std::uint64_t>> cell_chunks_;
    unsigned cell_shift_ = 20;
    std::size_t cell_count_ = 0;
    std::vector<CellKind> kinds_;  // per column
    PodBuffer<char> raw_;          // the stream, which text cells may point into
    PodBuffer<char> arena_;        // converted text
};

}  // namespace quorvi::dataset
