#pragma once

// Waiting for a state a test brings about, on whatever machine runs the suite.
#include <chrono>
#include <thread>

namespace quorvi::test {

// How long a test waits for a state it expects: far more than a loaded two-core machine
// running the suite under the sanitizers needs, so that only a state that never comes fails.
inline constexpr std::chrono::milliseconds kPatience{60000};

// Asks `reached` every `every` until it holds (true) or `limit` has passed (false). It is
// asked once more at the end, so that a state reached during the last pause counts.
template <typename Reached>
bool wait_until(Reached&& reached, std::chrono::milliseconds limit = kPatience,
                std::chrono::milliseconds every = std::chrono::milliseconds(20)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!reached()) {
        if (std::chrono::steady_clock::now() >= until) return reached();
        std::this_thread::sleep_for(every);
    }
    return true;
}

}  // namespace quorvi::test
