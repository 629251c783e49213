#pragma once

#include <cstddef>
#include <string_view>

namespace quorvi::db {

// SQL text as the server reads it, for this layer's readers of statements.

// A character of an unquoted name: a letter, a digit, '_', '$', or a byte of a UTF-8 sequence.
bool sql_name_char(char c);

// Index just past the quoted text that starts at `i` with `quote`. Backslash escapes apply
// inside '...' and "..." (the server's default mode); a doubled quote is a quote in all three.
std::size_t skip_sql_quoted(std::string_view s, std::size_t i, char quote);

}  // namespace quorvi::db
