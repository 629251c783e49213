#pragma once

// Vocabulary of the binary storage stream: data types, row states, column definitions,
// the errors and the limits of the codecs.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quorvi::dataset {

// Any failure of the dataset codecs.
class Error : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Outside input (Base64, zlib, stream or dataset-list JSON) that cannot be read.
class FormatError : public Error {
  public:
    using Error::Error;
};

// A value or a call sequence that the writer cannot turn into a stream.
class WriteError : public Error {
  public:
    using Error::Error;
};

// Bounds on what a decoder accepts, so that no input can make it allocate without limit.
struct Limits {
    std::size_t max_inflated_bytes = std::size_t{256} << 20;  // one raw stream
    std::size_t max_rows = 4'000'000;                         // per dataset
    std::size_t max_columns = 4096;                           // per dataset
    std::size_t max_cells = std::size_t{16} << 20;  // rows x columns x versions (16 bytes each)
    std::size_t max_value_bytes = std::size_t{64} << 20;  // one text or binary value
    std::size_t max_datasets = 1024;                      // per dataset list
};

// Declaration order is the ordinal order of the storage format; only the identifier
// ("dt" + name) is stored.
enum class DataType : std::uint8_t {
    Unknown,
    Boolean,
    SByte,
    Int16,
    Int32,
    Int64,
    Byte,
    UInt16,
    UInt32,
    UInt64,
    Single,
    Double,
    Extended,
    Currency,
    BCD,
    FmtBCD,
    DateTime,
    Time,
    Date,
    DateTimeStamp,
    TimeIntervalFull,
    TimeIntervalYM,
    TimeIntervalDS,
    AnsiString,
    WideString,
    ByteString,
    Blob,
    Memo,
    WideMemo,
    XML,
    HBlob,
    HMemo,
    WideHMemo,
    HBFile,
    RowSetRef,
    CursorRef,
    RowRef,
    ArrayRef,
    ParentRowRef,
    GUID,
    Object,
};
inline constexpr std::size_t data_type_count = 41;

// "dtInt32" for DataType::Int32.
std::string_view data_type_identifier(DataType t);
std::optional<DataType> data_type_from_identifier(std::string_view identifier);

// Values of these types follow every other value of a row version.
bool is_late_type(DataType t);
// Types whose values are text (Ansi or UTF-16 on the wire).
bool is_ansi_text_type(DataType t);
bool is_wide_text_type(DataType t);
// Types whose values are raw bytes.
bool is_binary_type(DataType t);
// Nested datasets, parent references and objects: neither written nor read.
bool is_reference_type(DataType t);
bool is_integer_type(DataType t);
bool is_float_type(DataType t);
bool is_bcd_type(DataType t);
// Integers, floats, Currency and BCD.
bool is_numeric_type(DataType t);
bool is_interval_type(DataType t);

enum class RowState : std::uint8_t {
    Initializing,
    Detached,
    Inserted,
    Deleted,
    Modified,
    Unchanged,
    Editing,
    Calculating,
    Checking,
    Destroying,
    ForceWrite,
    ImportingCurent,  // sic: the platform's identifier
    ImportingOriginal,
    ImportingProposed,
};
inline constexpr std::size_t row_state_count = 14;

std::string_view row_state_identifier(RowState s);  // "rsUnchanged"
std::optional<RowState> row_state_from_identifier(std::string_view identifier);

// The value sets of one row.
enum class RowVersion : std::uint8_t { Original, Current, Proposed };

// How text columns travel: Windows-1252 (AnsiString/Memo) or UTF-16 (WideString/WideMemo).
enum class TextEncoding : std::uint8_t { Ansi, Wide };

// Column attribute booleans, in the order the stream stores them.
enum class Attribute : std::uint8_t {
    Searchable,
    AllowNull,
    FixedLen,
    BlobData,
    ReadOnly,
    AutoInc,
    RowID,
    Default,
    RowVersion,
    Internal,
    Calculated,
    Volatile,
    Unnamed,
    Virtual,
    Base,
    Expr,
};
inline constexpr std::size_t attribute_count = 16;

// Column update options (provider flags on the client), in stream order.
enum class UpdateOption : std::uint8_t {
    AllowNull,
    Unique,
    ReadOnly,
    InUpdate,
    InWhere,
    InKey,
    AfterInsChanged,
    AfterUpdChanged,
};
inline constexpr std::size_t update_option_count = 8;

template <class E>
class FlagSet {
  public:
    constexpr FlagSet() = default;
    constexpr FlagSet(std::initializer_list<E> flags) {
        for (E f : flags) set(f);
    }
    constexpr bool has(E f) const { return (bits_ >> static_cast<unsigned>(f)) & 1u; }
    constexpr FlagSet& set(E f, bool on = true) {
        const std::uint32_t m = std::uint32_t{1} << static_cast<unsigned>(f);
        bits_ = on ? (bits_ | m) : (bits_ & ~m);
        return *this;
    }
    constexpr std::uint32_t bits() const { return bits_; }
    friend constexpr bool operator==(FlagSet, FlagSet) = default;

  private:
    std::uint32_t bits_ = 0;
};

using Attributes = FlagSet<Attribute>;
using UpdateOptions = FlagSet<UpdateOption>;

// One column definition, as the stream carries it. Zero, empty and absent members are the
// stream's defaults and are not written.
struct Column {
    std::string name;
    std::string source_name;
    std::int32_t source_id = 0;  // 1-based position in the source result
    DataType type = DataType::Unknown;
    std::int32_t precision = 0;
    std::int32_t scale = 0;
    std::int32_t size = 0;  // characters for text, bytes for binary
    Attributes attributes;
    std::optional<bool> auto_increment;  // written only when it differs from AutoInc
    std::optional<std::int32_t> auto_increment_seed;
    std::optional<std::int32_t> auto_increment_step;
    std::string caption;
    std::string expression;
    UpdateOptions options;
    std::string origin_table;
    std::string origin_column;
    std::optional<DataType> source_type;
    std::int32_t source_precision = 0;
    std::int32_t source_scale = 0;
    std::int32_t source_size = 0;
    std::string source_type_name;
    std::string source_directory;
    std::string source_generator;

    bool allows_null() const { return attributes.has(Attribute::AllowNull); }
    friend bool operator==(const Column&, const Column&) = default;
};

}  // namespace quorvi::dataset
