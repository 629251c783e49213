#pragma once

// Result columns of MariaDB as the platform's MySQL driver typed them: data type, size,
// precision, scale and attributes, from the primitive metadata of each column. This is the
// one place that mapping lives.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dataset/types.h"

namespace quorvi::module {

// What MariaDB reports about one result column (the members of MYSQL_FIELD we need).
struct MysqlField {
    std::string name;          // label
    std::string org_name;      // base column, if any
    std::string org_table;     // base table, if any
    unsigned type = 0;         // enum_field_types
    unsigned long length = 0;  // in bytes of the result character set
    unsigned decimals = 0;
    unsigned flags = 0;
    unsigned charsetnr = 0;
};

// How text columns are typed, from the connection definition's CharacterSet parameter:
// utf8/utf8mb4 give wide strings, anything else (or nothing) Windows-1252.
struct TextMode {
    dataset::TextEncoding encoding = dataset::TextEncoding::Ansi;
    // Bytes per character the platform's own connection reported lengths in: 1 for an Ansi
    // connection, 3 for utf8, 4 for utf8mb4 (its driver divided by 3 regardless).
    unsigned bytes_per_char = 1;

    static TextMode from_character_set(std::string_view character_set);
};

// The column at 0-based `position` of a result.
dataset::Column map_mysql_column(const MysqlField& f, unsigned position, const TextMode& mode);

// Every column of a result; a repeated label gets _1, _2, ... appended.
std::vector<dataset::Column> map_mysql_columns(std::span<const MysqlField> fields,
                                               const TextMode& mode);

}  // namespace quorvi::module
