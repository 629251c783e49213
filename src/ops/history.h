#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// The status page's charts: the calls' course over the last minutes, one sample every few
// seconds in a ring of fixed size.
namespace quorvi::ops {

struct Gauges;

// What the charts show, and how far back.
inline constexpr std::chrono::seconds kHistorySpan{15 * 60};

// Call times in buckets fine enough for a p99 an operator can trust to a fifth: four buckets
// per doubling from 50 µs to about 52 s, then one open-ended. Counting is a relaxed atomic
// add in one of a few stripes, so calls on many threads seldom share a cache line.
class LatencyHistogram {
  public:
    static constexpr std::size_t kBounds = 81;
    static constexpr std::size_t kBuckets = kBounds + 1;
    using Counts = std::array<std::uint64_t, kBuckets>;

    void add(std::chrono::nanoseconds took);
    // Every stripe summed: counts only grow, so two of them subtract to a period's calls.
    Counts counts() const;

    // Upper bound of bucket i in nanoseconds (i < kBounds).
    static double upper_bound_ns(std::size_t i);
    // The bucket a call of `ns` nanoseconds falls in.
    static std::size_t bucket_of(std::int64_t ns);
    // The q-quantile (0 < q <= 1) of `counts`, interpolated within its bucket as Prometheus's
    // histogram_quantile does; nothing when counts are all zero. A quantile in the open-ended
    // bucket is its lower bound.
    static std::optional<double> quantile_ns(const Counts& counts, double q);

  private:
    static constexpr std::size_t kStripes = 8;
    struct alignas(64) Stripe {
        std::array<std::atomic<std::uint64_t>, kBuckets> n{};
    };
    std::array<Stripe, kStripes> stripes_{};
};

// Running totals of the calls, as Metrics counts them; a sample is the difference of two.
// The calls are the latency counts' sum, so a sample's calls and its p99 always agree.
struct CallTotals {
    std::uint64_t errors = 0;
    LatencyHistogram::Counts latency{};
};

struct HistorySample {
    std::int64_t at_ms = 0;  // when it was taken, Unix time
    std::int64_t ms = 0;     // the time it covers, up to at_ms
    std::uint64_t calls = 0;
    std::uint64_t errors = 0;
    std::optional<double> p99_ms;  // nothing when no call ended in it
    std::uint64_t pool_in_use = 0;
    std::uint64_t pool_size = 0;
    std::uint64_t pool_waiting = 0;
};

// The last kHistorySpan of samples, oldest dropped first. Thread-safe.
class History {
  public:
    // Samples every `interval` (1 s to kHistorySpan); the first covers from `start` on.
    History(std::chrono::seconds interval, std::chrono::system_clock::time_point start,
            const CallTotals& at_start);

    std::chrono::seconds interval() const { return interval_; }
    std::size_t capacity() const { return ring_.size(); }

    // Adds the sample of the calls since the previous one (from `totals`, taken now) and of
    // the pool as it is now.
    void sample(std::chrono::system_clock::time_point now, const CallTotals& totals,
                const Gauges& gauges);
    // Oldest first.
    std::vector<HistorySample> samples() const;
    // {"interval_s", "span_s", "now_ms", "samples": [{"at_ms", "ms", "calls", "errors",
    // "p99_ms" (null for none), "pool_in_use", "pool_size", "pool_waiting"}, ...]}
    std::string json(std::chrono::system_clock::time_point now) const;

  private:
    const std::chrono::seconds interval_;
    mutable std::mutex mutex_;
    std::vector<HistorySample> ring_;
    std::size_t next_ = 0;  // where the next sample goes
    std::size_t held_ = 0;
    CallTotals last_;
    std::chrono::system_clock::time_point last_at_;
};

}  // namespace quorvi::ops
