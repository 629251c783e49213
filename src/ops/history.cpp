/*
 * Counts call durations in logarithmic buckets and keeps a ring of periodic samples for the status
 * page. Threads add durations to striped atomic counters, and counts() sums the stripes into
 * running totals. History::sample subtracts the previous totals from the current ones to get the
 * calls, errors and 99th percentile of the period alone, then stores the result over the oldest
 * slot. A mutex guards the ring and the last totals, so sampling and reading may happen on
 * different threads.
 */
#include "ops/history.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "ops/metrics.h"

namespace quorvi::ops {
namespace {

constexpr double kFirstBoundNs = 50e3;
constexpr double kBucketsPerDoubling = 4;

std::int64_t unix_ms(std::chrono::system_clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

// A thread takes a number on first use and keeps it, which spreads threads over the stripes so
// that they contend less for the same counters.
std::size_t this_threads_stripe(std::size_t stripes) {
    static std::atomic<std::size_t> next{0};
    thread_local const std::size_t mine = next.fetch_add(1, std::memory_order_relaxed);
    return mine % stripes;
}

}  // namespace

// Bound i is 50,000 ns times 2^(i/4): bound 0 is 50 µs, bound 4 is 100 µs and bound 8 is 200 µs.
double LatencyHistogram::upper_bound_ns(std::size_t i) {
    return kFirstBoundNs * std::exp2(static_cast<double>(i) / kBucketsPerDoubling);
}

// Bounds are inclusive: 100,000 ns gives 4 steps and bucket 4, while 100,001 ns goes to bucket 5.
// Zero and negative durations fall in bucket 0, and those above the last bound in bucket kBounds.
std::size_t LatencyHistogram::bucket_of(std::int64_t ns) {
    if (static_cast<double>(ns) <= kFirstBoundNs) return 0;
    const double steps =
        std::ceil(kBucketsPerDoubling * std::log2(static_cast<double>(ns) / kFirstBoundNs));
    auto i = static_cast<std::size_t>(steps);
    // log2 may land a hair beside an exact bound; the bounds themselves decide.
    while (i > 0 && i - 1 < kBounds && static_cast<double>(ns) <= upper_bound_ns(i - 1)) --i;
    while (i<kBounds&& static_cast<double>(ns)> upper_bound_ns(i)) ++i;
    return std::min(i, kBounds);
}

void LatencyHistogram::add(std::chrono::nanoseconds took) {
    stripes_[this_threads_stripe(kStripes)].n[bucket_of(took.count())].fetch_add(
        1, std::memory_order_relaxed);
}

// Calls added during the sum may or may not be included, so the result is not a snapshot of one
// instant.
LatencyHistogram::Counts LatencyHistogram::counts() const {
    Counts c{};
    for (const Stripe& s : stripes_) {
        for (std::size_t i = 0; i < kBuckets; ++i) c[i] += s.n[i].load(std::memory_order_relaxed);
    }
    return c;
}

// Finds the bucket holding the wanted rank and interpolates inside it. Ten calls in bucket 4, from
// about 84,090 to 100,000 ns, with q 0.5 give rank 5 and so about 92,045 ns.
std::optional<double> LatencyHistogram::quantile_ns(const Counts& counts, double q) {
    std::uint64_t total = 0;
    for (auto n : counts) total += n;
    if (total == 0) return std::nullopt;
    const double rank = q * static_cast<double>(total);
    double below = 0;
    for (std::size_t i = 0; i < kBuckets; ++i) {
        const auto here = static_cast<double>(counts[i]);
        if (here > 0 && below + here >= rank) {
            const double lower = i == 0 ? 0 : upper_bound_ns(i - 1);
            // The last bucket has no upper bound to interpolate towards, so its lower bound is
            // given, which may understate the figure.
            if (i == kBounds) return lower;
            return lower + (upper_bound_ns(i) - lower) * (rank - below) / here;
        }
        below += here;
    }
    return upper_bound_ns(kBounds - 1);
}

History::History(std::chrono::seconds interval, std::chrono::system_clock::time_point start,
                 const CallTotals& at_start)
    : interval_(std::clamp(interval, std::chrono::seconds(1), kHistorySpan)),
      ring_(static_cast<std::size_t>(kHistorySpan / interval_)),
      last_(at_start),
      last_at_(start) {}

void History::sample(std::chrono::system_clock::time_point now, const CallTotals& totals,
                     const Gauges& gauges) {
    HistorySample s;
    s.at_ms = unix_ms(now);
    s.pool_in_use = gauges.pool_in_use;
    s.pool_size = gauges.pool_size;
    s.pool_waiting = gauges.pool_waiting;
    std::lock_guard lock(mutex_);
    // The wall clock may be set back between samples; the period then counts as 0 ms.
    s.ms = std::max<std::int64_t>(0, s.at_ms - unix_ms(last_at_));
    // Totals only grow; a figure read a hair before its neighbour must not wrap around.
    auto since = [](std::uint64_t now_n, std::uint64_t then_n) {
        return now_n > then_n ? now_n - then_n : 0;
    };
    s.errors = since(totals.errors, last_.errors);
    LatencyHistogram::Counts period{};
    for (std::size_t i = 0; i < period.size(); ++i) {
        period[i] = since(totals.latency[i], last_.latency[i]);
        s.calls += period[i];
    }
    // To the microsecond, already finer than the buckets can tell.
    if (const auto p99 = LatencyHistogram::quantile_ns(period, 0.99))
        s.p99_ms = std::round(*p99 / 1e3) / 1e3;
    last_ = totals;
    last_at_ = now;
    ring_[next_] = s;
    next_ = (next_ + 1) % ring_.size();
    held_ = std::min(held_ + 1, ring_.size());
}

std::vector<HistorySample> History::samples() const {
    std::lock_guard lock(mutex_);
    std::vector<HistorySample> out;
    out.reserve(held_);
    // Adding the size first keeps the unsigned subtraction from wrapping. In a ring of 4 with 2
    // held and next_ at 2, the oldest is slot 0; once full with next_ at 1, it is slot 1.
    const std::size_t first = (next_ + ring_.size() - held_) % ring_.size();
    for (std::size_t k = 0; k < held_; ++k) out.push_back(ring_[(first + k) % ring_.size()]);
    return out;
}

std::string History::json(std::chrono::system_clock::time_point now) const {
    using json = nlohmann::ordered_json;
    json samples_json = json::array();
    // samples() returns a copy, so the lock is already released while the JSON is built.
    for (const HistorySample& s : samples()) {
        samples_json.push_back({{"at_ms", s.at_ms},
                                {"ms", s.ms},
                                {"calls", s.calls},
                                {"errors", s.errors},
                                {"p99_ms", s.p99_ms ? json(*s.p99_ms) : json(nullptr)},
                                {"pool_in_use", s.pool_in_use},
                                {"pool_size", s.pool_size},
                                {"pool_waiting", s.pool_waiting}});
    }
    const json j = {{"interval_s", interval_.count()},
                    {"span_s", kHistorySpan.count()},
                    {"now_ms", unix_ms(now)},
                    {"samples", std::move(samples_json)}};
    return j.dump();
}

}  // namespace quorvi::ops
