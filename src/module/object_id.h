#pragma once

#include <string>

namespace quorvi::module {

// A new random GUID as 36 upper-case characters without braces
// ("8-4-4-4-12" hexadecimal groups).
std::string new_object_id();

}  // namespace quorvi::module
