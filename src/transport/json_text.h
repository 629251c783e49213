#pragma once

#include <string>
#include <string_view>

namespace quorvi::transport {

// A double as the clients' float formatting writes it: "." as separator, up to 15
// significant digits, exponent form such as 1E20 or 1.5E-7 outside the plain range.
void append_json_double(std::string& out, double v);

}  // namespace quorvi::transport
