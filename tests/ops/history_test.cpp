// The status page's history: p99 from the fine latency buckets, and the ring that keeps the
// last 15 minutes of samples.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include <nlohmann/json.hpp>

#include "ops/history.h"
#include "ops/metrics.h"

namespace quorvi::ops {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::system_clock;

// Both figures are running totals since the test began, so a period's share comes from subtracting
// one snapshot from the next.
CallTotals totals_of(const LatencyHistogram& h, std::uint64_t errors) {
    CallTotals t;
    t.errors = errors;
    t.latency = h.counts();
    return t;
}

// The p99 is the time of the call at 99% of the calls in order of time. With 99 calls at 2 ms and
// one at 400 ms, the 99th still took 2 ms; with 98 and 2 it is a slow one, 400 ms. In the spread,
// 500 + 400 + 90 calls just reach rank 990 of 1000, so 20 ms.
TEST(LatencyHistogram, P99IsWithinAFifthOfTheTrueOne) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::chrono::nanoseconds, int>> calls;  // time, how many
        std::chrono::nanoseconds p99;
    };
    // Times outside the bounds lose their true value: 10 us is expected back near 50 us, and 100 s
    // near 52.4288 s.
    for (const Case& c : std::vector<Case>{
             {"all alike", {{3ms, 1000}}, 3ms},
             {"one slow call in a hundred", {{2ms, 99}, {400ms, 1}}, 2ms},
             {"two slow in a hundred", {{2ms, 98}, {400ms, 2}}, 400ms},
             {"below the first bound", {{10us, 50}}, 50us},
             {"beyond the last bound", {{100s, 10}}, 52428800us},
             {"a spread", {{1ms, 500}, {5ms, 400}, {20ms, 90}, {90ms, 10}}, 20ms},
         }) {
        LatencyHistogram h;
        for (const auto& [took, n] : c.calls)
            for (int i = 0; i < n; ++i) h.add(took);
        const auto p99 = LatencyHistogram::quantile_ns(h.counts(), 0.99);
        ASSERT_TRUE(p99.has_value()) << c.what;
        const auto want = static_cast<double>(c.p99.count());
        EXPECT_GE(*p99, want * 0.8) << c.what;
        EXPECT_LE(*p99, want * 1.2) << c.what;
    }
    // Without calls the result is empty, not 0, which would read as a very fast p99.
    EXPECT_FALSE(LatencyHistogram::quantile_ns(LatencyHistogram{}.counts(), 0.99).has_value());
}

TEST(LatencyHistogram, EveryCallLandsInTheBucketItsBoundsSay) {
    for (std::size_t i = 0; i + 1 < LatencyHistogram::kBounds; ++i) {
        const auto bound = static_cast<std::int64_t>(LatencyHistogram::upper_bound_ns(i));
        // Upper bounds are inclusive: one nanosecond more moves the call to the next bucket.
        EXPECT_EQ(LatencyHistogram::bucket_of(bound), i) << bound;
        EXPECT_EQ(LatencyHistogram::bucket_of(bound + 1), i + 1) << bound;
    }
    // Negative times count in the first bucket; times past the last bound go to an extra one,
    // whose index is kBounds.
    EXPECT_EQ(LatencyHistogram::bucket_of(-5), 0u);
    EXPECT_EQ(LatencyHistogram::bucket_of(INT64_MAX), LatencyHistogram::kBounds);
}

TEST(History, EachSampleHoldsItsOwnPeriodAndTheRingKeepsTheNewest) {
    const auto start = Clock::time_point(1'700'000'000s);
    LatencyHistogram latency;
    // The zero totals are the baseline for the first sample, which covers the minute from start.
    History h(60s, start, totals_of(latency, 0));
    ASSERT_EQ(h.capacity(), 15u);  // 15 minutes of one a minute

    // Sample k (from 1) covers k calls of k ms, k / 2 of them failed; every third has none.
    std::uint64_t errors = 0;
    Gauges g;
    g.pool_size = 16;
    for (int k = 1; k <= 20; ++k) {
        const bool quiet = k % 3 == 0;
        for (int i = 0; !quiet && i < k; ++i) latency.add(std::chrono::milliseconds(k));
        if (!quiet) errors += static_cast<std::uint64_t>(k / 2);
        g.pool_in_use = static_cast<std::uint64_t>(k % 16);
        // The totals keep growing while the gauges hold the moment's values. At k = 4 the
        // histogram holds 1 + 2 + 4 = 7 calls, and the sample must report only the 4 made since k
        // = 3.
        h.sample(start + std::chrono::minutes(k), totals_of(latency, errors), g);
    }

    const auto kept = h.samples();
    ASSERT_EQ(kept.size(), 15u);
    for (std::size_t i = 0; i < kept.size(); ++i) {
        const int k = static_cast<int>(i) + 6;  // the first five fell out
        const HistorySample& s = kept[i];
        const bool quiet = k % 3 == 0;
        // A sample is stamped with the end of its period, not the beginning.
        EXPECT_EQ(s.at_ms, std::chrono::duration_cast<std::chrono::milliseconds>(
                               (start + std::chrono::minutes(k)).time_since_epoch())
                               .count());
        EXPECT_EQ(s.ms, 60000) << k;
        EXPECT_EQ(s.calls, quiet ? 0u : static_cast<std::uint64_t>(k)) << k;
        EXPECT_EQ(s.errors, quiet ? 0u : static_cast<std::uint64_t>(k / 2)) << k;
        EXPECT_EQ(s.p99_ms.has_value(), !quiet) << k;
        if (s.p99_ms) {
            EXPECT_GE(*s.p99_ms, k * 0.8) << k;
            EXPECT_LE(*s.p99_ms, k * 1.2) << k;
        }
        EXPECT_EQ(s.pool_in_use, static_cast<std::uint64_t>(k % 16)) << k;
        EXPECT_EQ(s.pool_size, 16u);
    }

    const auto j = nlohmann::json::parse(h.json(start + 20min));
    EXPECT_EQ(j["interval_s"], 60);
    EXPECT_EQ(j["span_s"], 900);
    ASSERT_EQ(j["samples"].size(), 15u);
    EXPECT_EQ(j["samples"][0]["calls"], 0);  // k = 6, a quiet one
    EXPECT_TRUE(j["samples"][0]["p99_ms"].is_null());
    // The newest sample comes last: k = 20 is not a multiple of 3, so it has its 20 calls.
    EXPECT_EQ(j["samples"][14]["calls"], 20);
}

}  // namespace
}  // namespace quorvi::ops
