#pragma once

#include <string_view>

#include "ops/logger.h"

namespace quorvi {

// One line of the operator's log at level notice (start, stop, configuration); see
// ops/logger.h for the levels. Never pass request bodies or secrets.
void log_line(std::string_view message);

}  // namespace quorvi
