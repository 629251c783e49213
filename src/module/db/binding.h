#pragma once

#include <string_view>

#include "module/db/value.h"

namespace quorvi::db {

// How a received column is bound to a statement parameter.
enum class BindingType {
    Text,
    Integer,  // 32-bit
    Int64,
    Float,
    Extended,
    Currency,  // four decimals, bound exactly as a decimal
    Date,
    DateTime,
    Time,
    Blob,
    Bytes,
    Variant,  // bound as received, null included
};

const char* binding_name(BindingType type) noexcept;

// The value to bind for a received cell. Nulls become the type's empty value (empty text, 0,
// the zero date-time 30 December 1899; for Time its time of day, 00:00:00); Variant keeps them.
// Other values are converted to the binding type: text "12" bound as Integer is 12, a date-time
// bound as Date keeps its date. A value that cannot be converted throws Error naming the column.
// Taken by value so that received text moves through without a copy.
Value bind_value(BindingType type, Value received, std::string_view column);

}  // namespace quorvi::db
