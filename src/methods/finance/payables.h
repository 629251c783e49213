#pragma once

#include <string>
#include <string_view>

#include "db/value.h"
#include "module.h"

namespace quorvi::methods::finance {

// A caller's comparison of one column, as clients write it after the column's name
// ("= 'T'", "> 0", "IS NULL"): an operator of a fixed set and, but for IS [NOT] NULL, one
// literal, a number or a quoted text.
struct Comparison {
    std::string op;  // as SQL spells it, upper case
    std::optional<db::Value> literal;
};
// Throws db::Error for any other text.
Comparison parse_comparison(std::string_view text);

// The lock PagarDetal pays payables under; whatever deletes payments takes it as well, so that
// no payment is committed between its check and its delete.
std::string payments_lock_name();

// Payables: their search, maintenance and payment, and the search of their payments.
void register_payables(module::Module& m);

}  // namespace quorvi::methods::finance
