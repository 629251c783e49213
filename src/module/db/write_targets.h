#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "module/db/value.h"

namespace quorvi::db {

// The columns the placeholders of a write statement are stored in: where a value meets its
// column, so that the value can be made to fit the column's type.
struct WriteTargets {
    // The table written, as the statement names it: its name, after its schema where given.
    std::vector<std::string> table;
    // The columns assigned, as the statement names them.
    std::vector<std::string> columns;
    // One per ? of the statement, in order: the index in `columns` of the column that ? alone
    // is assigned to, or -1 where it is part of an expression, a condition or anything else.
    std::vector<int> target;
};

// The targets of an INSERT or REPLACE with a column list and VALUES (or SET), of the
// assignments of ON DUPLICATE KEY UPDATE, and of a single-table UPDATE. Nothing for any other
// statement (a query, a delete, an update over joined tables, an insert of a query's rows).
// `sql` is in the ? form the server prepares.
std::optional<WriteTargets> write_targets(std::string_view sql);

// What a lenient server (without strict mode) stores for an empty text in a column of MySQL
// field type `field_type`: "0" for numbers, the zero date, date-time, time or year. Null for
// the types that take an empty text as it is, and for those where it would store something
// strict mode cannot be given (an enumeration's error value).
const Value* lenient_empty_text(unsigned field_type) noexcept;

}  // namespace quorvi::db
