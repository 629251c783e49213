#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "ops/history.h"

// The figures an operator scrapes: counted on the hot path with relaxed atomics only, read
// (approximately consistent, as scrapes are) when /metrics or the status page asks.
namespace quorvi::ops {

// Upper bounds, in seconds, of the latency histogram's buckets; +Inf follows.
inline constexpr std::array<double, 14> kLatencyBounds{0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1,
                                                       0.25,  0.5,    1,     2.5,  5,     10,   30};

// What one call gathers while it runs, on the thread that runs it (the method and the encoding
// of its answer run on one thread).
struct CallTally {
    std::uint64_t rows = 0;  // dataset rows encoded into the answer
    std::int64_t db_ns = 0;  // time spent in database round trips
    unsigned db_error = 0;   // the last database error number met, 0 for none
};

// This thread's tally; reset it before a call and read it after.
CallTally& call_tally();

// Adds the time of one database round trip to the running call's tally.
class DbTimer {
  public:
    DbTimer() : start_(std::chrono::steady_clock::now()) {}
    ~DbTimer() {
        call_tally().db_ns += std::chrono::duration_cast<std::chrono::nanoseconds>(
                                  std::chrono::steady_clock::now() - start_)
                                  .count();
    }
    DbTimer(const DbTimer&) = delete;
    DbTimer& operator=(const DbTimer&) = delete;

  private:
    std::chrono::steady_clock::time_point start_;
};

// How calls fare waiting for a database connection; the pool counts, the admin listener reads.
struct PoolWaits {
    std::atomic<std::uint64_t> waiting{0};   // borrowers waiting now
    std::atomic<std::uint64_t> waits{0};     // borrows that had to wait
    std::atomic<std::uint64_t> wait_ns{0};   // the time those waited, together
    std::atomic<std::uint64_t> timeouts{0};  // borrows that gave up
};
PoolWaits& pool_waits();

// A database error by its number (0 for failures of our own), process-wide and in the tally.
void note_db_error(unsigned code);
// Rows written into an answer's datasets.
void add_rows_encoded(std::uint64_t rows);

struct MethodStats {
    std::atomic<std::uint64_t> calls{0};
    std::atomic<std::uint64_t> errors{0};
    std::atomic<std::uint64_t> sum_ns{0};
    std::atomic<std::uint64_t> max_ns{0};
    std::array<std::atomic<std::uint64_t>, kLatencyBounds.size() + 1> buckets{};
};

// Figures owned elsewhere (the listener, the sessions, the pool), read when rendering.
struct Gauges {
    std::uint64_t sessions = 0;
    std::uint64_t open_connections = 0;
    std::uint64_t calls_in_progress = 0;
    std::uint64_t pool_size = 0;
    std::uint64_t pool_open = 0;
    std::uint64_t pool_in_use = 0;
    std::uint64_t pool_waiting = 0;
    std::uint64_t pool_waits = 0;     // borrows that had to wait
    std::uint64_t pool_wait_ns = 0;   // their time waiting, together
    std::uint64_t pool_timeouts = 0;  // borrows that gave up
};

// One finished request of the public port, as the listener saw it.
struct RequestRecord {
    MethodStats* method = nullptr;  // null for requests that named no published method
    std::string_view method_name;   // empty for those
    unsigned status = 0;
    std::uint64_t bytes_in = 0;
    std::uint64_t bytes_out = 0;
    std::chrono::nanoseconds took{0};
    CallTally tally;
};

class Metrics {
  public:
    Metrics();

    // Gives each published method its figures; names already known keep theirs. Call before
    // serving: lookups run without a lock meanwhile.
    void add_methods(const std::vector<std::string>& names);
    // The figures of a published method, null for an unknown name.
    MethodStats* method(std::string_view name) const;

    // Counts a finished request; a call answered with status 400 or above counts as an error
    // of its method and is kept among the recent errors.
    void record(const RequestRecord& r);
    // A connection refused because too many were open.
    void connection_refused() { refused_.fetch_add(1, std::memory_order_relaxed); }
    // A /ready check of the admin listener answered, whatever its outcome: a balancer's
    // health checks show here.
    void ready_checked() { ready_checks_.fetch_add(1, std::memory_order_relaxed); }

    // Prometheus text exposition format, version 0.0.4.
    std::string prometheus(const Gauges& g) const;
    // The status page's figures as a JSON object.
    std::string status_json(const Gauges& g) const;
    // The calls so far, every method together, for the status page's history.
    CallTotals totals() const;

  private:
    friend void note_db_error(unsigned);
    friend void add_rows_encoded(std::uint64_t);

    using Table = std::map<std::string, std::shared_ptr<MethodStats>, std::less<>>;

    struct RecentError {
        std::chrono::system_clock::time_point at;
        std::string method;
        unsigned status = 0;
        unsigned db_error = 0;
    };

    const std::chrono::system_clock::time_point started_;
    std::atomic<const Table*> table_;
    std::mutex tables_mutex_;                           // guards additions; readers never take it
    std::vector<std::unique_ptr<const Table>> tables_;  // every table handed out lives on

    std::array<std::atomic<std::uint64_t>, 600> by_status_{};
    std::atomic<std::uint64_t> bytes_in_{0};
    std::atomic<std::uint64_t> bytes_out_{0};
    std::atomic<std::uint64_t> rows_{0};
    std::atomic<std::uint64_t> db_ns_{0};
    std::atomic<std::uint64_t> refused_{0};
    std::atomic<std::uint64_t> ready_checks_{0};
    LatencyHistogram latency_;  // every method's calls, finer than their own buckets

    mutable std::mutex rare_mutex_;  // guards what only failures change
    std::map<unsigned, std::uint64_t> db_errors_;
    std::deque<RecentError> recent_errors_;
};

// The process's figures.
Metrics& metrics();

}  // namespace quorvi::ops
