#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "module/call.h"
#include "module/db/connection.h"
#include "module/received_rows.h"

namespace quorvi::module {

// One received row of a recording, stored with its effects as one unit: either the row and
// everything it brings (stock moves, a receivable) are stored, or none of it is.
struct RowUnit {
    std::function<bool()> already_stored;  // the resend test
    std::function<void()> insert;          // the row itself
    std::function<void()> effects = {};    // what a newly stored row brings with it
};

// Runs `unit` in a transaction of its own. A row found by the resend test, or refused by a
// unique key because a concurrent call stored it first, counts as already stored (false).
// Deadlocks and lock-wait timeouts between concurrent recordings are retried a few times; any
// other failure rolls the unit back and is thrown.
bool record_row(db::Connection& conn, const RowUnit& unit);

// Rows terminals send, and may send again after a lost answer: each received row is stored
// once, as a unit with its effects (see record_row).
struct RowRecordingSpec {
    std::string list = "ds";  // the name of the list parameter
    std::string table = {};
    Bindings columns = {};                   // what a row stores, server values included
    std::vector<std::string> identity = {};  // a stored row with these columns' values is the same
    // What a newly stored row brings with it, inside its unit.
    std::function<void(Call&, const ReceivedRow&)> effects = {};
};

// Throws std::logic_error when `decl` cannot tell a resend: no identity, or an identity column
// that is not one of its columns.
void check_recording(const RowRecordingSpec& decl);

// Stores the rows of the one dataset of `decl.list`; throws the first failure, with the rows
// before it stored.
void record_rows(Call& call, const RowRecordingSpec& decl);

}  // namespace quorvi::module
