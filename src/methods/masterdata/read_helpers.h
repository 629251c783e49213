#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "db/connection.h"

namespace quorvi::methods::masterdata {

// The search texts of the read methods, as LIKE patterns. The caller's "%" and "_" stay
// wildcards, as clients have always used them.
std::string containing(std::string_view text);
std::string starting_with(std::string_view text);
// The text without surrounding blanks.
std::string trimmed(std::string_view text);

// The integer of a MAX(...) statement; 0 when no row matches.
std::int32_t highest(db::Connection& conn, const std::string& sql, const db::Params& params);

}  // namespace quorvi::methods::masterdata
