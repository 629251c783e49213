#pragma once

#include <string>
#include <string_view>

#include "transport/registry.h"

namespace quorvi::methods {

// EchoString and ReverseString: the round trip a client uses to check its connection. They
// go on the registry itself, since the endpoint serves them without a database too.
void register_echo(transport::Registry& r);

// s with its code points in reverse order; s is valid UTF-8, so is the result.
std::string reverse_code_points(std::string_view s);

}  // namespace quorvi::methods
