#pragma once

// Waiting on what a server under test writes to its log.
#include <chrono>
#include <string>
#include <thread>

#include "process.h"

namespace quorvi::test {

// How many times `what` stands in `text`.
inline std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// True once the log holds `what` at least `times` times, false after ten seconds.
inline bool wait_for_log(ServerProcess& p, const std::string& what, std::size_t times) {
    using namespace std::chrono_literals;
    for (const auto until = std::chrono::steady_clock::now() + 10s;
         std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(20ms)) {
        if (count(p.log(), what) >= times) return true;
    }
    return false;
}

}  // namespace quorvi::test
