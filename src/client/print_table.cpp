/*
 * Prints each dataset as an aligned text table in two passes. The first turns every cell into text
 * and records the widest entry of each column; the second writes the lines. All cells are held in
 * memory, because a width is not known until the last row has been seen. Widths count code points
 * and not bytes, so accented letters do not shift the columns.
 */
#include "client/cell_text.h"
#include "client/column_type.h"
#include "client/printers.h"
#include "text/utf8.h"

namespace quorvi::client {
namespace {

// Line breaks and other control characters would break the columns.
std::string visible(std::string s) {
    std::string out;
    out.reserve(s.size());
    for (const char c : s) {
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            // Without the cast above, the bytes of multi-byte UTF-8 characters would be negative
            // where char is signed, and each would turn into a question mark.
            out += '?';
        } else {
            out += c;
        }
    }
    return out;
}

void pad(std::string& line, std::size_t n) {
    line.append(n, ' ');
}

void print_one(const NamedDataset& set, std::ostream& out) {
    const dataset::Dataset& ds = set.data;
    const std::size_t n = ds.columns.size();
    const std::size_t rows = ds.row_count();
    out << visible(set.name) << " (" << rows << (rows == 1 ? " row)\n" : " rows)\n");
    if (n == 0) return;

    std::vector<std::string> names(n), types(n);
    std::vector<bool> right(n);
    std::vector<std::size_t> width(n);
    for (std::size_t c = 0; c < n; ++c) {
        names[c] = visible(ds.columns[c].name);
        types[c] = column_type_text(ds.columns[c]);
        right[c] = dataset::is_numeric_type(ds.columns[c].type);
        // The heading sets the minimum width: "ID" over "Int32" starts at 5.
        width[c] = std::max(text::code_point_count(names[c]), text::code_point_count(types[c]));
    }
    std::vector<std::string> cells(rows * n);
    for (std::size_t r = 0; r < rows; ++r) {
        const dataset::Values values = ds.row(r).values();
        for (std::size_t c = 0; c < n; ++c) {
            const dataset::Value v = values[c];
            // Cells lie row after row in one vector: with 3 columns, row 2 column 1 is at index 7.
            std::string& cell = cells[r * n + c];
            cell = v.is_null() ? "(null)" : visible(cell_text(ds.columns[c], v));
            width[c] = std::max(width[c], text::code_point_count(cell));
        }
    }

    std::string line;
    auto emit = [&](auto&& text_of, bool align_numbers) {
        line.clear();
        for (std::size_t c = 0; c < n; ++c) {
            const std::string& t = text_of(c);
            // This subtraction is unsigned. It cannot wrap because names, types and cells were all
            // measured into width, and anything newly emitted must be too. In a numeric column of
            // width 5, "42" gets a gap of 3 in front.
            const std::size_t gap = width[c] - text::code_point_count(t);
            if (c > 0) line += "  ";
            if (align_numbers && right[c]) pad(line, gap);
            line += t;
            // The last column gets no padding on its right, so lines have no trailing fill.
            if (!(align_numbers && right[c]) && c + 1 < n) pad(line, gap);
        }
        out << line << '\n';
    };
    // The return type is spelled out because a plain lambda would return a copy of each string.
    emit([&](std::size_t c) -> const std::string& { return names[c]; }, true);
    emit([&](std::size_t c) -> const std::string& { return types[c]; }, true);
    std::vector<std::string> rules(n);
    for (std::size_t c = 0; c < n; ++c) rules[c].assign(width[c], '-');
    emit([&](std::size_t c) -> const std::string& { return rules[c]; }, false);
    for (std::size_t r = 0; r < rows; ++r) {
        emit([&](std::size_t c) -> const std::string& { return cells[r * n + c]; }, true);
    }
}

}  // namespace

void print_table(const std::vector<NamedDataset>& sets, std::ostream& out) {
    for (std::size_t k = 0; k < sets.size(); ++k) {
        if (k > 0) out << '\n';
        print_one(sets[k], out);
    }
}

}  // namespace quorvi::client
