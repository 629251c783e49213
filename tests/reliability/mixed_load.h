#pragma once

// The long run: mixed calls (reads, batch writes, sales) from many connections, with the
// server's memory, descriptors and database connections sampled after a warm-up and at the end.
#include <map>
#include <string>

namespace quorvi::reliability {

// `terminal_load mixed` with its options; returns the exit status.
int mixed_load(const std::map<std::string, std::string>& options);

}  // namespace quorvi::reliability
