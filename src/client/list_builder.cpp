/*
 * Converts InputTables into the text of one dataset list by driving a streaming writer: begin a
 * dataset, write its rows cell by cell, end it, and finish the list after the last. The type of
 * the column, not the kind of the cell, mostly decides how a text is parsed and which writer call
 * receives it. Errors in a value are caught per cell, where file, row and column are known, and
 * rethrown as InputError.
 */
#include "client/list_builder.h"

#include "client/column_inference.h"
#include "client/errors.h"
#include "client/value_text.h"
#include "dataset/base64.h"

namespace quorvi::client {
namespace {

using dataset::DataType;

bool is_float(DataType t) {
    return t == DataType::Single || t == DataType::Double || t == DataType::Extended;
}

// Strict Base64: the decoder skips what is outside the alphabet, which would hide a text
// put in a binary column by mistake.
bool looks_like_base64(std::string_view s) {
    // Looks at the characters only, so misplaced padding passes here and an empty text does too;
    // write_cell still handles a FormatError from the decoder.
    for (const char c : s) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                        (c >= '0' && c <= '9') || c == '+' || c == '/' || c == '=' || c == '\r' ||
                        c == '\n' || c == ' ';
        if (!ok) return false;
    }
    return true;
}

// Never returning is what lets write_cell dereference an optional right after its check. The
// message leaves out the position, which build_dataset_list adds.
[[noreturn]] void bad_value(std::string_view text, const dataset::Column& c,
                            std::string_view want) {
    std::string shown(text.substr(0, 40));
    if (text.size() > 40) shown += "...";
    // substr(2) drops the "dt" prefix, so dtDate is shown as Date.
    throw InputError("'" + shown + "' is not " + std::string(want) + " for a column of type " +
                     std::string(dataset::data_type_identifier(c.type).substr(2)));
}

void write_cell(dataset::StreamWriter& w, const dataset::Column& c, const InputCell& cell) {
    // Tested before the type, so a null is written alike for every column and never reaches a
    // parser.
    if (cell.kind == InputCell::Kind::Null) {
        w.null();
        return;
    }
    const std::string_view s = cell.text;
    const DataType t = c.type;
    if (t == DataType::Boolean) {
        const auto b = parse_bool(s);
        if (!b) bad_value(s, c, "true, false, 1 or 0");
        w.boolean(*b);
    } else if (is_float(t)) {
        const auto v = parse_double(s);
        if (!v) bad_value(s, c, "a number");
        w.float64(*v);
    } else if (dataset::is_ansi_text_type(t) || dataset::is_wide_text_type(t) ||
               t == DataType::GUID) {
        // Text is passed on unparsed whatever the cell's kind, so a JSON true in a text column is
        // written as "true".
        w.text(s);
    } else if (dataset::is_binary_type(t)) {
        if (!looks_like_base64(s)) bad_value(s, c, "Base64 text");
        std::string bytes;
        try {
            dataset::base64_decode(s, bytes);
        } catch (const dataset::FormatError&) {
            bad_value(s, c, "Base64 text");
        }
        w.bytes(bytes);
    } else if (t == DataType::Date) {
        const auto d = parse_date(s);
        if (!d) bad_value(s, c, "a date (YYYY-MM-DD)");
        w.date(*d);
    } else if (t == DataType::DateTime || t == DataType::DateTimeStamp) {
        const auto dt = parse_date_time(s);
        if (!dt) bad_value(s, c, "a date-time (YYYY-MM-DD hh:nn:ss)");
        w.date_time(*dt);
    } else if (t == DataType::Time) {
        const auto tm = parse_time(s);
        if (!tm) bad_value(s, c, "a time (hh:nn:ss)");
        w.time(*tm);
    } else if (cell.kind == InputCell::Kind::Number && s.find_first_of("eE") != s.npos) {
        // A JSON number in exponent form: no decimal text to give.
        w.float64(*parse_double(s));
    } else {
        // Integers, Currency and BCD: the writer checks the range.
        w.decimal(s);
    }
}

}  // namespace

std::string build_dataset_list(const std::vector<InputTable>& tables, dataset::ListKind kind,
                               dataset::JsonLayout layout) {
    std::string out;
    dataset::DatasetListWriter list(out, kind, layout);
    const bool deltas = kind == dataset::ListKind::Deltas;
    for (const InputTable& t : tables) {
        std::vector<dataset::Column> columns = column_definitions(t);
        // A copy is kept because columns is moved into the writer, while write_cell needs each
        // definition for every row.
        const std::vector<dataset::Column> defs = columns;
        dataset::WriteOptions options;
        options.change_journal = deltas;
        dataset::StreamWriter& w = list.begin_dataset(t.name, std::move(columns), options);
        for (std::size_t r = 0; r < t.rows.size(); ++r) {
            // A delta row needs both a state and a version opened before its cells; a plain row
            // has a single call. Both are closed by the same end_row().
            if (deltas) {
                w.begin_row(dataset::RowState::Inserted);
                w.begin_version(dataset::RowVersion::Current);
            } else {
                w.row();
            }
            // Cells are written in column order, and the indexing needs each row to have a cell
            // for every definition.
            for (std::size_t c = 0; c < defs.size(); ++c) {
                try {
                    write_cell(w, defs[c], t.rows[r][c]);
                } catch (const dataset::Error& e) {
                    throw InputError(t.where(r, c) + ": " + e.what());
                } catch (const InputError& e) {
                    throw InputError(t.where(r, c) + ": " + e.what());
                }
            }
            w.end_row();
        }
        list.end_dataset();
    }
    // Must precede the return, since the list is not complete until it is finished.
    list.finish();
    return out;
}

}  // namespace quorvi::client
