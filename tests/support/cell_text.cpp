/*
 * Turns one cell of a dataset row into a string by branching on the kind of its original value, so
 * that tests can compare cells with plain string equality.
 */
#include "cell_text.h"

#include <cstdio>
#include <sstream>

namespace quorvi::test {

std::string cell_text(const dataset::Dataset& ds, std::size_t row, std::size_t col) {
    const auto v = ds.row(row).original()[col];
    if (v.is_null()) return "";
    switch (v.kind()) {
        case dataset::CellKind::Text:
            return std::string(v.text());
        case dataset::CellKind::Int:
        case dataset::CellKind::UInt:
        case dataset::CellKind::Decimal:
        case dataset::CellKind::Currency:
            return v.decimal_text();
        case dataset::CellKind::Double: {
            std::ostringstream out;
            // The stream's default of six significant digits applies: 150.5 gives "150.5", but
            // 1234567.0 gives "1.23457e+06".
            out << v.as_double();
            return out.str();
        }
        case dataset::CellKind::Date:
        case dataset::CellKind::DateTime: {
            // A DateTime drops its time of day here, so two moments of one day give equal text.
            const auto d = v.kind() == dataset::CellKind::Date ? v.date() : v.date_time().date;
            char text[16];
            std::snprintf(text, sizeof text, "%04d-%02u-%02u", d.year, d.month, d.day);
            return text;
        }
        default:
            return "?";
    }
}

}  // namespace quorvi::test
