#pragma once

// Waiting on what a server under test writes to its log.
#include <string>

#include "process.h"
#include "wait.h"

namespace quorvi::test {

// How many times `what` stands in `text`.
inline std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// True once the log holds `what` at least `times` times, false when it does not within
// kPatience.
inline bool wait_for_log(ServerProcess& p, const std::string& what, std::size_t times) {
    return wait_until([&] { return count(p.log(), what) >= times; });
}

}  // namespace quorvi::test
