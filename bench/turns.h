#pragma once

// Each figure is measured taking turns with its baseline (ours, baseline, ours, baseline...),
// so that a noisy machine moves both sides alike, and reported as the median of the rounds on
// a line bench/all.sh collects:
//   ==<TAB>figure<TAB>ours<TAB>baseline or -<TAB>unit<TAB>goal
// A goal reads "ratio >= 0.5" (ours / baseline) or "ours <= 12".

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace quorvi::bench {

inline constexpr int kRounds = 3;

inline double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Medians {
    double ours = 0;
    double baseline = 0;
};

// Runs ours() then baseline(), `rounds` times; each returns its figure for the round.
template <typename Ours, typename Baseline>
Medians take_turns(int rounds, Ours&& ours, Baseline&& baseline) {
    std::vector<double> a, b;
    for (int r = 0; r < rounds; ++r) {
        a.push_back(ours());
        b.push_back(baseline());
    }
    return {median(a), median(b)};
}

inline void report(const std::string& figure, double ours, double baseline, const char* unit,
                   const char* goal) {
    std::printf("==\t%s\t%.6g\t%.6g\t%s\t%s\n", figure.c_str(), ours, baseline, unit, goal);
    std::fflush(stdout);
}

// A figure that has a goal of its own and no baseline.
inline void report(const std::string& figure, double ours, const char* unit, const char* goal) {
    std::printf("==\t%s\t%.6g\t-\t%s\t%s\n", figure.c_str(), ours, unit, goal);
    std::fflush(stdout);
}

}  // namespace quorvi::bench
