#pragma once

#include <string>
#include <string_view>

namespace quorvi::transport {

// Appends s (valid UTF-8) as a JSON string literal in pure ASCII: every non-ASCII character
// becomes \uXXXX (a surrogate pair above U+FFFF), so the answer reads right whatever charset
// a client assumes. Invalid UTF-8 sequences become U+FFFD.
void append_json_string(std::string& out, std::string_view s);

// A double as the clients' float formatting writes it: "." as separator, up to 15
// significant digits, exponent form such as 1E20 or 1.5E-7 outside the plain range.
void append_json_double(std::string& out, double v);

}  // namespace quorvi::transport
