/*
 * Converts the metadata of a MySQL result into dataset columns. map_mysql_columns walks the fields
 * in order and makes their names unique; for each one map_mysql_column asks map_type for the data
 * type and sizes, then derives attributes and update options from that type and the field's flags.
 * The TextMode decides between wide and Ansi text and also scales text lengths, so the same field
 * can map to a string in one mode and a memo in another.
 */
#include "module/mysql_columns.h"

#include <mysql.h>

#include <algorithm>

#include "text/ascii.h"

namespace quorvi::module {
namespace {

using dataset::Attribute;
using dataset::Column;
using dataset::DataType;
using dataset::TextEncoding;
using dataset::UpdateOption;

// MySQL's number for the binary character set. It is what separates BLOB from TEXT and BINARY from
// CHAR, which share type codes.
constexpr unsigned binary_charset = 63;
constexpr unsigned long max_string_size = 32767;  // longer strings are memos

unsigned bytes_per_char(unsigned charsetnr) {
    if (charsetnr == binary_charset) return 1;
    const MARIADB_CHARSET_INFO* cs = mariadb_get_charset_by_nr(charsetnr);
    // An unknown character set: count bytes as characters, which can only make sizes larger.
    return cs != nullptr && cs->char_maxlen > 0 ? cs->char_maxlen : 1;
}

// What map_type decides about a field. Members that do not apply keep their defaults, and
// map_mysql_column copies size or precision and scale only for the types that use them.
struct Mapped {
    DataType type = DataType::Unknown;
    std::int32_t size = 0;
    std::int32_t precision = 0;
    std::int32_t scale = 0;
    bool fixed = false;
};

// Reported lengths can exceed a signed 32-bit size: a LONGTEXT may report 4294967295, which
// becomes 2147483647 here.
std::int32_t clamp_size(unsigned long v) {
    return static_cast<std::int32_t>(std::min<unsigned long>(v, INT32_MAX));
}

Mapped map_type(const MysqlField& f, const TextMode& mode) {
    const bool is_unsigned = (f.flags & UNSIGNED_FLAG) != 0;
    const bool binary = f.charsetnr == binary_charset;
    const bool wide = mode.encoding == TextEncoding::Wide;
    // Characters, and the length the platform's own connection would have reported.
    const unsigned long chars = f.length / bytes_per_char(f.charsetnr);
    // A VARCHAR(50) received as utf8mb4 has length 200 and so 50 characters; its platform length
    // is 50 in Ansi mode, 150 in utf8 mode and 200 in utf8mb4 mode.
    const unsigned long platform_length = chars * (wide ? std::max(mode.bytes_per_char, 1u) : 1);
    Mapped m;
    // The memo limit is tested on the platform length, so a VARCHAR(10000) is a string in utf8
    // mode (30000) but a memo in utf8mb4 mode (40000). The wide size is always a third of that
    // length: VARCHAR(50) gets 50 in utf8 mode and 66 in utf8mb4 mode.
    auto text = [&](bool fixed) {
        if (platform_length > max_string_size) {
            m.type = wide ? DataType::WideMemo : DataType::Memo;
        } else {
            m.type = wide ? DataType::WideString : DataType::AnsiString;
            m.size = clamp_size(wide ? platform_length / 3 : chars);
            m.fixed = fixed;
        }
    };
    switch (static_cast<enum_field_types>(f.type)) {
        case MYSQL_TYPE_TINY:
            // The display length decides first: TINYINT(1) is a Boolean whether signed or not.
            m.type = f.length == 1 ? DataType::Boolean
                                   : (is_unsigned ? DataType::Byte : DataType::SByte);
            break;
        case MYSQL_TYPE_SHORT:
            m.type = is_unsigned ? DataType::UInt16 : DataType::Int16;
            break;
        case MYSQL_TYPE_INT24:
        case MYSQL_TYPE_LONG:
            m.type = is_unsigned ? DataType::UInt32 : DataType::Int32;
            break;
        case MYSQL_TYPE_LONGLONG:
            m.type = is_unsigned ? DataType::UInt64 : DataType::Int64;
            break;
        case MYSQL_TYPE_FLOAT:
            m.type = f.length == 12 ? DataType::Single : DataType::Double;
            break;
        case MYSQL_TYPE_DOUBLE:
            m.type = DataType::Double;
            break;
        case MYSQL_TYPE_DECIMAL:
        case MYSQL_TYPE_NEWDECIMAL: {
            // The reported length counts the decimal point and, for signed columns, the sign. A
            // signed DECIMAL(10,2) reports 12, and 12 - 2 gives precision 10. The test on the next
            // line keeps the unsigned subtraction from wrapping around.
            const unsigned long overhead = (f.decimals > 0 ? 1UL : 0UL) + (is_unsigned ? 0UL : 1UL);
            const unsigned long precision = f.length > overhead ? f.length - overhead : 1;
            if (f.decimals == 0) {
                // Whole numbers take the smallest integer type their reported length allows.
                const unsigned long n = f.length;
                if (is_unsigned) {
                    m.type = n <= 3    ? DataType::Byte
                             : n <= 5  ? DataType::UInt16
                             : n <= 10 ? DataType::UInt32
                             : n <= 21 ? DataType::UInt64
                                       : DataType::FmtBCD;
                } else {
                    // The length here still includes the sign: DECIMAL(8,0) reports 9 and becomes
                    // Int32, DECIMAL(9,0) reports 10 and becomes Int64.
                    m.type = n <= 2    ? DataType::SByte
                             : n <= 4  ? DataType::Int16
                             : n <= 9  ? DataType::Int32
                             : n <= 20 ? DataType::Int64
                                       : DataType::FmtBCD;
                }
                if (m.type == DataType::FmtBCD) m.precision = clamp_size(precision);
            } else {
                // Both limits must hold for BCD: DECIMAL(10,2) qualifies, while DECIMAL(10,6) and
                // DECIMAL(20,2) become FmtBCD.
                m.type = precision <= 18 && f.decimals <= 4 ? DataType::BCD : DataType::FmtBCD;
                m.precision = clamp_size(precision);
                m.scale = static_cast<std::int32_t>(f.decimals);
            }
            break;
        }
        case MYSQL_TYPE_DATE:
        case MYSQL_TYPE_NEWDATE:
            m.type = DataType::Date;
            break;
        case MYSQL_TYPE_TIME:
        case MYSQL_TYPE_TIME2:
            m.type = DataType::Time;
            break;
        case MYSQL_TYPE_DATETIME:
        case MYSQL_TYPE_DATETIME2:
            m.type = DataType::DateTime;
            break;
        case MYSQL_TYPE_TIMESTAMP:
        case MYSQL_TYPE_TIMESTAMP2:
            m.type = DataType::DateTimeStamp;
            break;
        case MYSQL_TYPE_YEAR:
            m.type = DataType::UInt16;
            break;
        case MYSQL_TYPE_BIT:
            if (f.length <= 1) {
                m.type = DataType::Boolean;
            } else {
                m.type = DataType::ByteString;
                // A BIT length is in bits, rounded up to whole bytes: BIT(12) gives 19 / 8 = 2.
                m.size = clamp_size((f.length + 7) / 8);
                m.fixed = true;
            }
            break;
        case MYSQL_TYPE_STRING:
        case MYSQL_TYPE_VAR_STRING:
        case MYSQL_TYPE_VARCHAR:
        case MYSQL_TYPE_ENUM:
        case MYSQL_TYPE_SET: {
            // The server reports ENUM and SET results as MYSQL_TYPE_STRING and marks them by flag,
            // so testing the type alone would take them for fixed-length CHAR.
            const bool enum_or_set = (f.flags & (ENUM_FLAG | SET_FLAG)) != 0 ||
                                     f.type == MYSQL_TYPE_ENUM || f.type == MYSQL_TYPE_SET;
            // CHAR and BINARY are fixed-length; VARCHAR, ENUM and SET are not.
            const bool fixed = f.type == MYSQL_TYPE_STRING && !enum_or_set;
            // ENUM and SET stay text even with the binary character set.
            if (binary && !enum_or_set) {
                if (f.length > max_string_size) {
                    m.type = DataType::Blob;
                } else {
                    m.type = DataType::ByteString;
                    m.size = clamp_size(f.length);
                    m.fixed = fixed;
                }
            } else {
                text(fixed);
            }
            break;
        }
        case MYSQL_TYPE_TINY_BLOB:
        case MYSQL_TYPE_MEDIUM_BLOB:
        case MYSQL_TYPE_LONG_BLOB:
        case MYSQL_TYPE_BLOB:
            if (binary) {
                // TINYBLOB fits a byte string; the larger ones are blobs.
                if (f.length == 255) {
                    m.type = DataType::ByteString;
                    m.size = 255;
                } else {
                    m.type = DataType::Blob;
                }
            } else if (chars == 255) {
                // TINYTEXT is a string; on a utf8 connection its size is the reported byte
                // length, which that driver did not divide.
                m.type = wide ? DataType::WideString : DataType::AnsiString;
                // That is 765 in utf8 mode and 1020 in utf8mb4 mode, unlike the division by 3 in
                // text().
                m.size = wide ? clamp_size(platform_length) : 255;
            } else {
                m.type = wide ? DataType::WideMemo : DataType::Memo;
            }
            break;
        case MYSQL_TYPE_JSON:
            m.type = DataType::WideMemo;
            break;
        case MYSQL_TYPE_GEOMETRY:
            m.type = DataType::Blob;
            break;
        default:
            // NULL literals and anything unforeseen: a one-character text.
            m.type = wide ? DataType::WideString : DataType::AnsiString;
            m.size = 1;
            break;
    }
    return m;
}

}  // namespace

// Names match without regard to case; an empty or unlisted one falls through to Ansi.
TextMode TextMode::from_character_set(std::string_view character_set) {
    const auto is = [&](std::string_view name) { return text::iequals(character_set, name); };
    if (is("utf8") || is("utf8mb3")) return {TextEncoding::Wide, 3};
    if (is("utf8mb4")) return {TextEncoding::Wide, 4};
    return {TextEncoding::Ansi, 1};
}

Column map_mysql_column(const MysqlField& f, unsigned position, const TextMode& mode) {
    const Mapped m = map_type(f, mode);
    Column c;
    c.name = f.name;
    c.source_id = static_cast<std::int32_t>(position + 1);
    c.type = m.type;
    if (m.type == DataType::BCD || m.type == DataType::FmtBCD) {
        c.precision = c.source_precision = m.precision;
        c.scale = c.source_scale = m.scale;
    }
    if (m.type == DataType::AnsiString || m.type == DataType::WideString ||
        m.type == DataType::ByteString) {
        c.size = c.source_size = m.size;
    }
    const bool blob =
        m.type == DataType::Memo || m.type == DataType::WideMemo || m.type == DataType::Blob;
    const bool not_null = (f.flags & NOT_NULL_FLAG) != 0;
    const bool auto_inc = (f.flags & AUTO_INCREMENT_FLAG) != 0;
    const bool timestamp = m.type == DataType::DateTimeStamp;
    // Auto-increment and timestamp columns accept null even when declared NOT NULL; for an
    // auto-increment column, storing null makes the server generate the value.
    const bool allow_null = !not_null || auto_inc || timestamp;

    // Default is set only for a NOT NULL column that has a default and is not auto-increment; a
    // nullable column does not get it, whatever it declares.
    c.attributes.set(Attribute::Searchable, !blob)
        .set(Attribute::AllowNull, allow_null)
        .set(Attribute::FixedLen, m.fixed)
        .set(Attribute::BlobData, blob)
        .set(Attribute::AutoInc, auto_inc)
        .set(Attribute::Default, not_null && !auto_inc && (f.flags & NO_DEFAULT_VALUE_FLAG) == 0)
        .set(Attribute::RowVersion, timestamp)
        .set(Attribute::Base);
    if (auto_inc) {
        c.auto_increment_seed = -1;
        c.auto_increment_step = -1;
    }
    // Each column of a composite primary key gets InKey; a unique key does not count.
    c.options.set(UpdateOption::AllowNull, allow_null)
        .set(UpdateOption::InUpdate)
        .set(UpdateOption::InWhere)
        .set(UpdateOption::InKey, (f.flags & PRI_KEY_FLAG) != 0)
        .set(UpdateOption::AfterInsChanged, auto_inc);
    // The base names, not the label, so an aliased or renamed column still points at its source.
    c.origin_table = f.org_table;
    c.origin_column = f.org_name;
    return c;
}

std::vector<Column> map_mysql_columns(std::span<const MysqlField> fields, const TextMode& mode) {
    std::vector<Column> columns;
    columns.reserve(fields.size());
    std::vector<std::string> taken;  // names in use
    for (std::size_t i = 0; i < fields.size(); ++i) {
        Column c = map_mysql_column(fields[i], static_cast<unsigned>(i), mode);
        auto used = [&](const std::string& n) {
            return std::any_of(taken.begin(), taken.end(),
                               [&](const std::string& t) { return text::iequals(t, n); });
        };
        if (used(c.name)) {
            std::string candidate;
            // Candidates are compared, ignoring case, with the final names of earlier columns,
            // generated ones included. Labels ID, ID, ID_1 become ID, ID_1, ID_1_1: the second
            // takes the name the third arrives with.
            for (unsigned k = 1;; ++k) {
                candidate = c.name + "_" + std::to_string(k);
                if (!used(candidate)) break;
            }
            c.name = candidate;
        }
        taken.push_back(c.name);
        columns.push_back(std::move(c));
    }
    return columns;
}

}  // namespace quorvi::module
