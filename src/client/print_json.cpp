/*
 * Writes the datasets as one JSON array, assembled by hand in a string that is emptied into the
 * stream as it grows. Commas depend on the loop indexes and not on what the string holds, so it
 * can be emptied after any row.
 */
#include "client/cell_text.h"
#include "client/column_type.h"
#include "client/printers.h"
#include "text/json_string.h"

namespace quorvi::client {

using text::append_json_string;
using text::NonAscii;

void print_json(const std::vector<NamedDataset>& sets, std::ostream& out) {
    std::string s = "[";
    for (std::size_t k = 0; k < sets.size(); ++k) {
        const dataset::Dataset& ds = sets[k].data;
        s += k > 0 ? ",\n{\"name\":" : "\n{\"name\":";
        append_json_string(s, sets[k].name, NonAscii::Keep);
        s += ",\"columns\":[";
        for (std::size_t c = 0; c < ds.columns.size(); ++c) {
            if (c > 0) s += ',';
            s += "{\"name\":";
            append_json_string(s, ds.columns[c].name, NonAscii::Keep);
            s += ",\"type\":";
            append_json_string(s, column_type_text(ds.columns[c]), NonAscii::Keep);
            s += '}';
        }
        s += "],\"rows\":[";
        for (std::size_t r = 0; r < ds.row_count(); ++r) {
            const dataset::Values values = ds.row(r).values();
            s += r > 0 ? ",\n[" : "\n[";
            for (std::size_t c = 0; c < ds.columns.size(); ++c) {
                if (c > 0) s += ',';
                append_cell_json(s, ds.columns[c], values[c]);
            }
            s += ']';
            // Large results go out in pieces rather than as one string.
            if (s.size() > (1u << 16)) {
                out << s;
                // The size is tested after each complete row, so a piece can exceed 65536 bytes by
                // as much as one row or a dataset's header.
                s.clear();
            }
        }
        s += "]}";
    }
    s += "\n]\n";
    // Writes what the last flush left behind. With no datasets the output is still a valid empty
    // array.
    out << s;
}

}  // namespace quorvi::client
