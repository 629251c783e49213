#pragma once

#include <string_view>

namespace quorvi {

// One line to stderr with a timestamp. Never pass request bodies or secrets.
void log_line(std::string_view message);

}  // namespace quorvi
