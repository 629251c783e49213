/*
 * Turns CSV text into one InputTable in three steps: leading comment and blank lines are dropped,
 * the header record becomes columns, and the remaining records become rows. Cells keep their text
 * unconverted, as Raw or Null. Failures leave as InputError with the source name in front.
 */
#include <set>

#include "client/csv.h"
#include "client/errors.h"
#include "client/input_table.h"

namespace quorvi::client {
namespace {

std::string_view trim(std::string_view s) {
    const auto b = s.find_first_not_of(" \t\r");
    // Without this exit for blank text, substr would be called with npos and throw.
    if (b == std::string_view::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

// Recognizes what parse_csv makes of a blank line. In a one-column file an empty text therefore
// has to be written as "" to count as a row.
bool is_blank(const CsvRecord& r) {
    return r.fields.size() == 1 && !r.fields[0].quoted && r.fields[0].text.empty();
}

}  // namespace

InputTable read_csv_table(std::string_view text, char separator, std::string name,
                          std::string source) {
    InputTable t;
    t.name = std::move(name);
    t.source = std::move(source);
    t.row_label = "line";

    // Comment lines before the header; the first one that says something names the dataset,
    // which is how this client's own CSV output begins.
    std::size_t skipped_lines = 0;
    bool named = false;
    while (!text.empty() &&
           (text.front() == '#' || text.front() == '\n' || text.starts_with("\r\n"))) {
        const auto eol = text.find('\n');
        // With no line break left, eol is npos and the rest of the text is taken as the line.
        const std::string_view line = text.substr(0, eol);
        if (line.starts_with("#") && !named && !trim(line.substr(1)).empty()) {
            t.name = std::string(trim(line.substr(1)));
            named = true;
        }
        text = eol == std::string_view::npos ? std::string_view{} : text.substr(eol + 1);
        ++skipped_lines;
    }

    std::vector<CsvRecord> records;
    try {
        records = parse_csv(text, separator, skipped_lines + 1);
    } catch (const InputError& e) {
        throw InputError(t.source + " " + e.what());
    }
    if (records.empty()) throw InputError(t.source + " has no header row of column names");

    const CsvRecord& header = records.front();
    std::set<std::string> seen;
    for (const CsvField& f : header.fields) {
        try {
            auto [col_name, declared] = parse_column_header(trim(f.text));
            if (col_name.empty()) {
                throw InputError("column " + std::to_string(t.columns.size() + 1) +
                                 " of the header has no name");
            }
            // Names are compared after the type is split off, so "ID:Int32" and "ID" collide.
            if (!seen.insert(col_name).second) {
                throw InputError("column " + col_name + " appears twice in the header");
            }
            t.columns.push_back({std::move(col_name), declared});
        } catch (const InputError& e) {
            // Also catches the two throws just above, which is why they carry no file or line
            // themselves.
            throw InputError(t.source + " line " + std::to_string(header.line) + ": " + e.what());
        }
    }

    for (std::size_t k = 1; k < records.size(); ++k) {
        CsvRecord& r = records[k];
        if (is_blank(r)) continue;
        // Every stored row thus has exactly one cell per column, which later indexing by column
        // relies on.
        if (r.fields.size() != t.columns.size()) {
            throw InputError(t.source + " line " + std::to_string(r.line) + " has " +
                             std::to_string(r.fields.size()) + " fields where the header has " +
                             std::to_string(t.columns.size()));
        }
        std::vector<InputCell> row;
        row.reserve(r.fields.size());
        for (CsvField& f : r.fields) {
            // The quoted flag has to be tested along with the text: an unquoted empty field is a
            // null, while "" stays an empty text.
            if (!f.quoted && f.text.empty()) {
                row.push_back({InputCell::Kind::Null, {}});
            } else {
                row.push_back({InputCell::Kind::Raw, std::move(f.text)});
            }
        }
        t.rows.push_back(std::move(row));
        // Pushed in step with rows, since InputTable::where looks up the line by row index. Blank
        // lines and line breaks in quotes make the two differ.
        t.row_numbers.push_back(r.line);
    }
    return t;
}

}  // namespace quorvi::client
