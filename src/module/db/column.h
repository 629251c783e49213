#pragma once

#include <string>

namespace quorvi::db {

// MySQL column types, with the protocol's own numbers.
enum class FieldType : unsigned {
    Decimal = 0,
    Tiny = 1,
    Short = 2,
    Long = 3,
    Float = 4,
    Double = 5,
    Null = 6,
    Timestamp = 7,
    LongLong = 8,
    Int24 = 9,
    Date = 10,
    Time = 11,
    DateTime = 12,
    Year = 13,
    NewDate = 14,
    VarChar = 15,
    Bit = 16,
    Timestamp2 = 17,
    DateTime2 = 18,
    Time2 = 19,
    Json = 245,
    NewDecimal = 246,
    Enum = 247,
    Set = 248,
    TinyBlob = 249,
    MediumBlob = 250,
    LongBlob = 251,
    Blob = 252,
    VarString = 253,
    String = 254,
    Geometry = 255,
};

// Column flags, with the protocol's own bits.
namespace column_flag {
inline constexpr unsigned kNotNull = 1;
inline constexpr unsigned kPrimaryKey = 2;
inline constexpr unsigned kUniqueKey = 4;
inline constexpr unsigned kMultipleKey = 8;
inline constexpr unsigned kBlob = 16;
inline constexpr unsigned kUnsigned = 32;
inline constexpr unsigned kZerofill = 64;
inline constexpr unsigned kBinary = 128;
inline constexpr unsigned kEnum = 256;
inline constexpr unsigned kAutoIncrement = 512;
inline constexpr unsigned kTimestamp = 1024;
inline constexpr unsigned kSet = 2048;
inline constexpr unsigned kNoDefaultValue = 4096;
inline constexpr unsigned kOnUpdateNow = 8192;
inline constexpr unsigned kNum = 32768;
}  // namespace column_flag

// The binary character set number: such columns hold bytes, not text.
inline constexpr unsigned kBinaryCharset = 63;

// A result column as the server describes it. Lengths are in bytes of the connection's
// character set (utf8mb4: up to 4 per character); bytes_per_char gives the divisor.
struct Column {
    std::string name;       // the label (alias) of the column
    std::string org_name;   // the table column it comes from, empty for expressions
    std::string table;      // table alias
    std::string org_table;  // real table name
    std::string schema;
    FieldType type = FieldType::Null;
    unsigned long length = 0;
    unsigned decimals = 0;
    unsigned flags = 0;
    unsigned charsetnr = 0;
    unsigned bytes_per_char = 1;

    bool has(unsigned flag) const noexcept { return (flags & flag) != 0; }
    bool is_binary() const noexcept { return charsetnr == kBinaryCharset; }
};

}  // namespace quorvi::db
