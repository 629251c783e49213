#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "module/db/value.h"

namespace quorvi::module {

// A caller's comparison of one column, as clients write it after the column's name
// ("= 'T'", "> 0", "IS NULL"): an operator of a fixed set and, but for IS [NOT] NULL, one
// literal, a number or a quoted text, to be bound as a parameter rather than written into the
// statement.
struct Comparison {
    std::string op;  // as SQL spells it, upper case
    std::optional<db::Value> literal;
};
// Throws db::Error for any other text.
Comparison parse_comparison(std::string_view text);

}  // namespace quorvi::module
