#pragma once

// A dataset as read from an operator's file, before its column types are settled.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "client/column_type.h"

namespace quorvi::client {

struct InputCell {
    enum class Kind : std::uint8_t {
        Null,
        Raw,     // CSV text: whatever its values look like
        String,  // a JSON string: text, or a date when the whole column reads as dates
        Number,  // a JSON number, as its JSON text
        Bool,    // a JSON true or false, as "true" / "false"
    };
    Kind kind = Kind::Null;
    std::string text;
};

struct InputColumn {
    std::string name;
    std::optional<ColumnType> declared;
};

struct InputTable {
    std::string name;
    std::string source;     // the file, for messages
    std::string row_label;  // "line" (CSV) or "row" (JSON)
    std::vector<InputColumn> columns;
    std::vector<std::vector<InputCell>> rows;
    std::vector<std::size_t> row_numbers;  // what messages call each row

    // "file.csv line 4, column PRECO"
    std::string where(std::size_t row, std::size_t column) const;
};

// Reads a dataset file by its extension (.csv, .json; another is read as JSON when it
// starts with '[' or '{', else as CSV). Throws InputError.
std::vector<InputTable> read_input_file(const std::filesystem::path& path, char separator);

// The two readers, for text already in memory; `name` is the default dataset name.
InputTable read_csv_table(std::string_view text, char separator, std::string name,
                          std::string source);
std::vector<InputTable> read_json_tables(std::string_view text, std::string name,
                                         std::string source);

}  // namespace quorvi::client
