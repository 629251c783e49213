/*
 * Replays a decoded dataset into a stream writer, cell by cell. encode_dataset sets the writer up
 * from the dataset's columns and table properties, hands it to write_rows and then finishes it.
 * write_rows nests its calls: a row is opened, the versions it has are opened and filled in column
 * order, and the row is closed.
 */
#include "dataset/dataset_codec.h"

namespace quorvi::dataset {

// The writer must have been made for the same columns in the same order, since cells are passed by
// position alone. The caller still has to call finish().
void write_rows(const Dataset& ds, StreamWriter& w) {
    const std::size_t n = ds.columns.size();
    for (std::size_t r = 0; r < ds.row_count(); ++r) {
        const Row row = ds.row(r);
        w.begin_row(row.state(), row.id());
        for (RowVersion v : {RowVersion::Original, RowVersion::Current, RowVersion::Proposed}) {
            const Values values = row.version(v);
            if (!values.present()) continue;
            w.begin_version(v);
            for (std::size_t c = 0; c < n; ++c) {
                const Value cell = values[c];
                switch (cell.kind()) {
                    // A null takes its place like any other cell: without the call, later values
                    // of the version would land one column too early.
                    case CellKind::Null:
                        w.null();
                        break;
                    case CellKind::Bool:
                        w.boolean(cell.as_bool());
                        break;
                    case CellKind::Int:
                        w.int64(cell.as_int64());
                        break;
                    case CellKind::UInt:
                        w.uint64(cell.as_uint64());
                        break;
                    case CellKind::Double:
                        w.float64(cell.as_double());
                        break;
                    // Passed on as whole units of 1/10 000: 12.5 goes out as 125000, with no
                    // rounding through a double.
                    case CellKind::Currency:
                        w.currency_units(cell.currency_units());
                        break;
                    case CellKind::Decimal:
                        w.decimal(cell.decimal_text());
                        break;
                    case CellKind::Date:
                        w.day_number(cell.day_number());
                        break;
                    case CellKind::Time:
                        w.time_ms(cell.time_ms());
                        break;
                    case CellKind::DateTime:
                        w.date_time_ms(cell.date_time_ms());
                        break;
                    case CellKind::Text:
                        w.text(cell.text());
                        break;
                    case CellKind::Bytes:
                        w.bytes(cell.bytes());
                        break;
                }
            }
        }
        w.end_row();
    }
}

void encode_dataset(const Dataset& ds, std::string& out, StreamEncoding encoding) {
    WriteOptions options;
    options.table_name = ds.table.name;
    options.save_point = ds.save_point;
    // Only the fact that there were changes is passed on, not the items themselves.
    options.change_journal = !ds.changes.empty();
    StreamWriter w(out, encoding, ds.columns, options);
    write_rows(ds, w);
    w.finish();
}

}  // namespace quorvi::dataset
