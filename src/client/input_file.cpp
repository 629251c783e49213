/*
 * Loads a dataset file whole, checks its text and hands it to the CSV or JSON reader. The
 * byte-order mark is removed before the format is guessed, since it would hide a leading bracket.
 * Both readers therefore get valid UTF-8 without a mark.
 */
#include "client/input_table.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "client/errors.h"
#include "text/ascii.h"
#include "text/utf8.h"

namespace quorvi::client {

std::string InputTable::where(std::size_t row, std::size_t column) const {
    std::string s = source;
    // An index past the end leaves its part out, so a caller can name the file alone, or a row
    // without a column.
    if (row < row_numbers.size()) s += " " + row_label + " " + std::to_string(row_numbers[row]);
    if (column < columns.size()) s += ", column " + columns[column].name;
    return s;
}

std::vector<InputTable> read_input_file(const std::filesystem::path& path, char separator) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw InputError("cannot read " + path.string());
    std::ostringstream buf;
    buf << in.rdbuf();
    if (in.bad()) throw InputError("cannot read " + path.string());
    std::string text = std::move(buf).str();
    const std::string source = path.string();

    // Spreadsheets often save a byte-order mark.
    if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
    if (const auto bad = quorvi::text::invalid_utf8_at(text); bad != std::string::npos) {
        const auto line =
            1 + std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(bad), '\n');
        throw InputError(source + " line " + std::to_string(line) +
                         " is not UTF-8 text; convert the file first (for example with "
                         "iconv -f CP1252 -t UTF-8)");
    }

    const std::string ext = quorvi::text::lower_ascii(path.extension().string());
    bool json = ext == ".json";
    if (ext != ".json" && ext != ".csv") {
        // Only other extensions are judged by content; an empty or blank file counts as CSV.
        const auto first = text.find_first_not_of(" \t\r\n");
        json = first != std::string::npos && (text[first] == '[' || text[first] == '{');
    }
    std::string name = path.stem().string();
    if (json) return read_json_tables(text, std::move(name), source);
    std::vector<InputTable> one;
    one.push_back(read_csv_table(text, separator, std::move(name), source));
    return one;
}

}  // namespace quorvi::client
