/*
 * Round-trips a decoded dataset and compares the result with the source. check_dataset encodes it,
 * reads the bytes back under small_limits, then compares columns, row count, row state and id, and
 * the cells of each row version. Cells are compared as text from cell_text, which also exercises
 * the accessors. Any difference ends in finding, which aborts the process.
 */
#pragma once

// What the dataset fuzz targets check beyond "no crash": every cell of a decoded dataset can
// be read, and writing the dataset out and reading it again gives the same cells.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "dataset/dataset_codec.h"
#include "dataset/stream_reader.h"

namespace quorvi::dataset::fuzz {

// Allows 16 MiB inflated, 1048576 cells and 65536 rows. check_dataset reads back under these
// limits, so a dataset decoded under wider ones could be reported wrongly.
inline Limits small_limits() {
    Limits l;
    l.max_inflated_bytes = 16 << 20;
    l.max_cells = 1 << 20;
    l.max_rows = 1 << 16;
    return l;
}

// Aborting makes the fuzzer record the input as a crash.
[[noreturn]] inline void finding(const char* what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

// Canonical text of a cell, reading it through the accessor of its kind.
inline std::string cell_text(const Value& v) {
    switch (v.kind()) {
        case CellKind::Null:
            return "null";
        case CellKind::Bool:
            return v.as_bool() ? "T" : "F";
        case CellKind::Int:
        case CellKind::UInt:
        case CellKind::Currency:
        case CellKind::Decimal:
            return v.decimal_text();
        // 17 significant digits tell any two different doubles apart, and as text a NaN equals
        // itself, which == would deny.
        case CellKind::Double: {
            char buf[40];
            std::snprintf(buf, sizeof buf, "%.17g", v.as_double());
            return buf;
        }
        // Year and day number come from different accessors, so both are exercised.
        case CellKind::Date:
            return std::to_string(v.date().year) + "/" + std::to_string(v.day_number());
        case CellKind::Time:
            return std::to_string(v.time_ms());
        case CellKind::DateTime:
            return std::to_string(v.date_time().date.day) + "/" + std::to_string(v.date_time_ms());
        case CellKind::Text:
            return "t:" + std::string(v.text());
        case CellKind::Bytes:
            return "b:" + std::string(v.bytes());
    }
    // Reached only by a kind that no case lists.
    finding("unknown cell kind");
}

inline void check_dataset(const Dataset& ds) {
    std::string raw;
    try {
        encode_dataset(ds, raw, StreamEncoding::Raw);
    } catch (const WriteError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        finding("a decoded dataset does not write back");
    }
    Dataset again;
    try {
        again = read_stream(raw, small_limits());
    } catch (const FormatError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        finding("a written dataset does not read back");
    }
    // Must come before the loops, which index both datasets by the sizes of ds.
    if (again.columns != ds.columns || again.row_count() != ds.row_count()) {
        finding("columns or rows differ after writing back");
    }
    for (std::size_t r = 0; r < ds.row_count(); ++r) {
        const Row a = ds.row(r), b = again.row(r);
        if (a.state() != b.state() || a.id() != b.id()) finding("row state or id differs");
        for (RowVersion v : {RowVersion::Original, RowVersion::Current, RowVersion::Proposed}) {
            const Values x = a.version(v), y = b.version(v);
            if (x.present() != y.present()) finding("row versions differ");
            // Absent on both sides, so there are no cells to read.
            if (!x.present()) continue;
            for (std::size_t c = 0; c < ds.columns.size(); ++c) {
                // The kind is compared too, because an Int and a Decimal can have the same text.
                if (x[c].kind() != y[c].kind() || cell_text(x[c]) != cell_text(y[c])) {
                    finding("a cell differs after writing back");
                }
            }
        }
    }
}

}  // namespace quorvi::dataset::fuzz
