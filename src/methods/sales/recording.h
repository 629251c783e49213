#pragma once

#include <functional>
#include <string>
#include <vector>

#include "batch_engine.h"
#include "db/connection.h"
#include "db/error.h"

namespace quorvi::methods::sales {

// A received column and where it is stored: `source` is the received name when it differs
// from the table's.
struct Field {
    const char* column;
    db::BindingType type;
    const char* source = nullptr;
};

// The bindings that read `fields` from received rows.
std::vector<module::Binding> received_bindings(const std::vector<Field>& fields);

// The stamp every recorded row carries: the server's date (midnight) and time as text.
struct SyncStamp {
    db::DateTime date;
    std::string time;
};
SyncStamp sync_stamp(const module::Call& call);

// The row insert of a recording table: `fields` from the received row, then CHAVE_IDENT empty
// and the sync stamp. Returns the column names and the values of received row `row`.
std::vector<std::string> recorded_columns(const std::vector<Field>& fields);
std::vector<db::Value> recorded_values(const dataset::Dataset& ds, std::size_t row,
                                       const std::vector<module::Binding>& bindings,
                                       const SyncStamp& stamp);

// A duplicate of a unique key: a concurrent recording stored the same row first.
bool is_duplicate_key(const db::Error& e);

// One received row of a recording method, stored with its effects as one unit: either the row
// and everything it brings (stock moves, a receivable) are stored, or none of it is.
struct RowRecording {
    std::function<bool()> already_stored;  // the resend test
    std::function<void()> insert;          // the row itself
    std::function<void()> effects;         // what a newly stored row brings with it
};

// Runs `r` in a transaction of its own. A row found by the resend test, or refused by a
// unique key because a concurrent call stored it first, counts as already stored (false).
// Deadlocks between concurrent recordings are retried; any other failure rolls the unit back
// and is thrown.
bool record_row(db::Connection& conn, const RowRecording& r);

}  // namespace quorvi::methods::sales
