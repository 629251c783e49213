#pragma once

// CSV as RFC 4180 writes it: fields quoted with '"' when they hold the separator, a quote or
// a line break, a quote inside doubled. Records end with LF or CR LF.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quorvi::client {

struct CsvField {
    std::string text;
    bool quoted = false;  // an empty unquoted field is a null, "" an empty text
};

struct CsvRecord {
    std::size_t line = 0;  // 1-based line where the record starts
    std::vector<CsvField> fields;
};

// Splits the whole text into records; a blank line is a record of one empty field. Throws
// InputError ("line N: ...") for a quote left open or misplaced. `first_line` is the number
// of the text's first line.
std::vector<CsvRecord> parse_csv(std::string_view text, char separator, std::size_t first_line = 1);

// Appends one field, quoted when it must be. `force_quotes` quotes it anyway (for an empty
// text, which unquoted would read as a null).
void append_csv_field(std::string& out, std::string_view text, char separator,
                      bool force_quotes = false);

}  // namespace quorvi::client
