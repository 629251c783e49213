/*
 * Gives dataset tests two ways to get comparable text: the exact bytes of a file, and one cell
 * rendered by a switch on its kind. Both functions are inline, so several test sources can include
 * the header without clashing definitions. They share no state and may be called in any order.
 */
#pragma once

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "dataset/dataset.h"

namespace quorvi::dataset::test {

// A file that can't be opened gives an empty string, the same as an empty file. Binary mode keeps
// line endings as they are on disk.
inline std::string read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// One cell as short text, for comparing against tables of expected values.
inline std::string show(const Value& v) {
    char buf[64];
    switch (v.kind()) {
        case CellKind::Null:
            return "NULL";
        case CellKind::Bool:
            return v.as_bool() ? "True" : "False";
        case CellKind::Int:
        case CellKind::UInt:
        case CellKind::Currency:
        case CellKind::Decimal:
            return v.decimal_text();
        case CellKind::Double:
            // Seventeen significant digits tell any two different doubles apart: 0.1 shows as
            // 0.10000000000000001.
            std::snprintf(buf, sizeof buf, "%.17g", v.as_double());
            return buf;
        case CellKind::Date: {
            const Date d = v.date();
            std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", d.year, d.month, d.day);
            return buf;
        }
        case CellKind::Time: {
            const TimeOfDay t = v.time();
            std::snprintf(buf, sizeof buf, "%02u:%02u:%02u.%03u", t.hour, t.minute, t.second,
                          t.millisecond);
            return buf;
        }
        case CellKind::DateTime: {
            const DateTime dt = v.date_time();
            std::snprintf(buf, sizeof buf, "%04d-%02u-%02u %02u:%02u:%02u.%03u", dt.date.year,
                          dt.date.month, dt.date.day, dt.time.hour, dt.time.minute, dt.time.second,
                          dt.time.millisecond);
            return buf;
        }
        case CellKind::Text:
            return std::string(v.text());
        case CellKind::Bytes:
            // The size stands in for the content, so cells of equal length show the same text.
            return "<" + std::to_string(v.bytes().size()) + " bytes>";
    }
    return "?";
}

}  // namespace quorvi::dataset::test
