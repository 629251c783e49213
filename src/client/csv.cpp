/*
 * Splits CSV text into records of fields and writes single fields back under the same quoting
 * rules. The parser walks the text once with one index, and each pass of its outer loop builds one
 * record and consumes its line end. A line counter runs beside the index, so a record or an error
 * can be tied to its place in the file.
 */
#include "client/csv.h"

#include "client/errors.h"

namespace quorvi::client {

std::vector<CsvRecord> parse_csv(std::string_view text, char separator, std::size_t first_line) {
    std::vector<CsvRecord> records;
    std::size_t i = 0;
    std::size_t line = first_line;
    while (i < text.size()) {
        CsvRecord rec;
        rec.line = line;
        while (true) {
            CsvField f;
            if (i < text.size() && text[i] == '"') {
                f.quoted = true;
                const std::size_t open_line = line;
                ++i;
                while (true) {
                    if (i >= text.size()) {
                        throw InputError("line " + std::to_string(open_line) +
                                         ": a quoted field is never closed");
                    }
                    const char c = text[i++];
                    if (c == '"') {
                        // A doubled quote stands for one quote and the field goes on; a single one
                        // closes it, so "a""b" yields a"b.
                        if (i < text.size() && text[i] == '"') {
                            f.text += '"';
                            ++i;
                        } else {
                            break;
                        }
                    } else {
                        if (c == '\n') ++line;
                        f.text += c;
                    }
                }
                // After the closing quote only a separator, LF, CR LF or a CR ending the text may
                // follow.
                if (i < text.size() && text[i] != separator && text[i] != '\n' &&
                    !(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') &&
                    !(text[i] == '\r' && i + 1 == text.size())) {
                    throw InputError("line " + std::to_string(line) +
                                     ": text after the closing quote of a field");
                }
            } else {
                const std::size_t start = i;
                // A CR ends the field only before LF or at the end of the text; elsewhere it stays
                // in the field.
                while (i < text.size() && text[i] != separator && text[i] != '\n' &&
                       !(text[i] == '\r' && (i + 1 == text.size() || text[i + 1] == '\n'))) {
                    if (text[i] == '"') {
                        throw InputError("line " + std::to_string(line) +
                                         ": a quote inside an unquoted field");
                    }
                    ++i;
                }
                f.text.assign(text.substr(start, i - start));
            }
            rec.fields.push_back(std::move(f));
            // Going round again after a separator, even at the end of the text, makes "a," two
            // fields, the second empty.
            if (i < text.size() && text[i] == separator) {
                ++i;
                continue;
            }
            break;
        }
        if (i < text.size() && text[i] == '\r') ++i;
        if (i < text.size() && text[i] == '\n') {
            ++i;
            ++line;
        }
        records.push_back(std::move(rec));
    }
    return records;
}

void append_csv_field(std::string& out, std::string_view text, char separator, bool force_quotes) {
    const bool quote = force_quotes || text.find_first_of(std::string{
                                           separator, '"', '\r', '\n'}) != std::string_view::npos;
    if (!quote) {
        out += text;
        return;
    }
    // Inner quotes are doubled so that parse_csv gets the same text back: a"b becomes "a""b".
    out += '"';
    for (const char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

}  // namespace quorvi::client
