#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "db/connection.h"
#include "query_result.h"

namespace quorvi::methods::masterdata {

using module::containing;
using module::starting_with;

// The text without surrounding blanks.
std::string trimmed(std::string_view text);

// The integer of a MAX(...) statement; 0 when no row matches.
std::int32_t highest(db::Connection& conn, const std::string& sql, const db::Params& params);

}  // namespace quorvi::methods::masterdata
