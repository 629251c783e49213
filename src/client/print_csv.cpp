/*
 * Writes each dataset as a block of lines: its name, a header of typed columns, then its rows. One
 * string is reused for every line, so it must be cleared before each.
 */
#include "client/cell_text.h"
#include "client/column_type.h"
#include "client/csv.h"
#include "client/printers.h"

namespace quorvi::client {

void print_csv(const std::vector<NamedDataset>& sets, char separator, std::ostream& out) {
    std::string line;
    for (std::size_t k = 0; k < sets.size(); ++k) {
        const dataset::Dataset& ds = sets[k].data;
        if (k > 0) out << '\n';
        // The name on one comment line: no line break may end it early.
        std::string name = sets[k].name;
        for (char& c : name) {
            if (c == '\n' || c == '\r') c = ' ';
        }
        out << "# " << name << '\n';
        line.clear();
        for (std::size_t c = 0; c < ds.columns.size(); ++c) {
            if (c > 0) line += separator;
            // Name and type are joined first, so they make a single field even when the type holds
            // a comma, as in FmtBCD(18,4).
            append_csv_field(line, ds.columns[c].name + ":" + column_type_text(ds.columns[c]),
                             separator);
        }
        out << line << '\n';
        for (std::size_t r = 0; r < ds.row_count(); ++r) {
            const dataset::Values values = ds.row(r).values();
            line.clear();
            for (std::size_t c = 0; c < ds.columns.size(); ++c) {
                if (c > 0) line += separator;
                const dataset::Value v = values[c];
                // A null leaves nothing between its separators, while the last argument below
                // marks an empty text for quoting. A null, an empty text and 5 print as ,"",5.
                if (v.is_null()) continue;
                const std::string text = cell_text(ds.columns[c], v);
                append_csv_field(line, text, separator, text.empty());
            }
            out << line << '\n';
        }
    }
}

}  // namespace quorvi::client
