#pragma once

#include <string>
#include <string_view>

namespace quorvi::transport {

// Decodes the code point at s[i] and advances i past it; an invalid or truncated sequence
// yields U+FFFD and advances by one byte.
char32_t decode_utf8(std::string_view s, std::size_t& i);

void append_utf8(std::string& out, char32_t cp);

bool is_valid_utf8(std::string_view s);

}  // namespace quorvi::transport
