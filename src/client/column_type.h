#pragma once

// Column types as the operator writes and reads them: the storage type's name without its
// "dt" prefix, with a size for strings and a precision and scale for BCD numbers, as in
// "WideString(40)" or "FmtBCD(18,4)".

#include <optional>
#include <string>
#include <string_view>

#include "dataset/types.h"

namespace quorvi::client {

struct ColumnType {
    dataset::DataType type = dataset::DataType::WideString;
    std::optional<std::int32_t> size;       // strings
    std::optional<std::int32_t> precision;  // BCD numbers
    std::optional<std::int32_t> scale;
};

// "Int32", "dtInt32", "widestring(40)", "FmtBCD(18,4)"; also the aliases Integer, String,
// Text, Float and Bool. Throws InputError for an unknown name or a type no dataset file can
// fill (references, objects, intervals).
ColumnType parse_column_type(std::string_view text);

// Splits "NAME:Type" into the name and the declared type, if there is one.
std::pair<std::string, std::optional<ColumnType>> parse_column_header(std::string_view text);

// The text parse_column_type reads back.
std::string column_type_text(const dataset::Column& c);

}  // namespace quorvi::client
