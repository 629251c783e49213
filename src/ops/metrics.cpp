/*
 * Counts finished requests and renders the figures as Prometheus text, as the status page's JSON
 * and as running totals for its charts. While a call runs, its row count, database time and last
 * database error gather in a thread-local tally; record() receives these in a RequestRecord and
 * adds to process-wide counters and to the method's own. Counters are relaxed atomics read one at
 * a time, so two figures of one rendering may be some calls apart. Lookups read a table that is
 * replaced, not changed, when methods are added, so they need no lock. What only failures change
 * sits behind rare_mutex_.
 */
#include "ops/metrics.h"

#include <algorithm>
#include <cstdio>

#include <nlohmann/json.hpp>

namespace quorvi::ops {
namespace {

constexpr std::size_t kRecentErrors = 20;
constexpr std::size_t kSlowestShown = 8;

// Bounds as the exposition writes them in "le".
constexpr std::array<const char*, kLatencyBounds.size()> kBoundText{
    "0.001", "0.0025", "0.005", "0.01", "0.025", "0.05", "0.1",
    "0.25",  "0.5",    "1",     "2.5",  "5",     "10",   "30"};

std::uint64_t get(const std::atomic<std::uint64_t>& a) {
    return a.load(std::memory_order_relaxed);
}

// Nine significant digits, not nine decimals: 1234567890 ns becomes "1.23456789", while
// 123456789012 ns becomes "123.456789" and loses its last three digits.
std::string seconds_text(std::uint64_t ns) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(ns) / 1e9);
    return buf;
}

// A label value: backslash, double quote and line feed escaped as the format requires.
void append_label(std::string& out, std::string_view v) {
    for (char c : v) {
        if (c == '\\' || c == '"') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += c;
        }
    }
}

// Appends to the caller's string, which must outlive it. A family's header has to be written
// before its samples, and the samples kept together, as the format wants them grouped.
class Exposition {
  public:
    explicit Exposition(std::string& out) : out_(out) {}

    // help goes out with no escaping, so it must hold no line feed or backslash.
    void family(std::string_view name, std::string_view type, std::string_view help) {
        out_ += "# HELP ";
        out_ += name;
        out_ += ' ';
        out_ += help;
        out_ += "\n# TYPE ";
        out_ += name;
        out_ += ' ';
        out_ += type;
        out_ += '\n';
    }

    // labels: pairs of name and value, already as the caller wants them.
    void sample(std::string_view name,
                std::initializer_list<std::pair<std::string_view, std::string_view>> labels,
                std::string_view value) {
        out_ += name;
        if (labels.size() > 0) {
            out_ += '{';
            bool first = true;
            for (const auto& [k, v] : labels) {
                if (!first) out_ += ',';
                first = false;
                out_ += k;
                out_ += "=\"";
                append_label(out_, v);
                out_ += '"';
            }
            out_ += '}';
        }
        out_ += ' ';
        out_ += value;
        out_ += '\n';
    }

    void single(std::string_view name, std::string_view type, std::string_view help,
                std::string_view value) {
        family(name, type, help);
        sample(name, {}, value);
    }

  private:
    std::string& out_;
};

}  // namespace

// Each thread has its own tally, so plain integers do. It also means that note_db_error(),
// add_rows_encoded() and DbTimer must run on the call's own thread, or their figures land in
// another tally.
CallTally& call_tally() {
    thread_local CallTally tally;
    return tally;
}

PoolWaits& pool_waits() {
    static PoolWaits w;
    return w;
}

Metrics::Metrics() : started_(std::chrono::system_clock::now()) {
    // An empty table is published from the start, so method() and the renderers can follow table_
    // without a null check.
    tables_.push_back(std::make_unique<const Table>());
    table_.store(tables_.back().get());
}

Metrics& metrics() {
    static Metrics m;
    return m;
}

void note_db_error(unsigned code) {
    call_tally().db_error = code;
    Metrics& m = metrics();
    std::lock_guard lock(m.rare_mutex_);
    ++m.db_errors_[code];
}

void add_rows_encoded(std::uint64_t rows) {
    // Counted in both places at once, which is why record() adds the tally's database time to a
    // total but leaves its rows alone: adding them there would count them twice.
    call_tally().rows += rows;
    metrics().rows_.fetch_add(rows, std::memory_order_relaxed);
}

void Metrics::add_methods(const std::vector<std::string>& names) {
    // Without the lock, two additions at once could each copy the same table, and the later store
    // would drop the names of the earlier one.
    std::lock_guard lock(tables_mutex_);
    const Table& current = *table_.load();
    // The copy shares the MethodStats through its shared_ptrs, so known methods go on counting in
    // the same object and pointers handed out by method() stay good. A name listed twice is added
    // once.
    auto next = std::make_unique<Table>(current);
    for (const auto& n : names) {
        if (!next->contains(n)) next->emplace(n, std::make_shared<MethodStats>());
    }
    // Stored in tables_ first, so the pointer published next has an owner. Older tables are kept,
    // since a reader may still be walking one. The release store pairs with the acquire loads: a
    // reader that sees the new pointer sees the finished map.
    tables_.push_back(std::move(next));
    table_.store(tables_.back().get(), std::memory_order_release);
}

MethodStats* Metrics::method(std::string_view name) const {
    const Table& t = *table_.load(std::memory_order_acquire);
    auto it = t.find(name);
    return it == t.end() ? nullptr : it->second.get();
}

void Metrics::record(const RequestRecord& r) {
    // The slot is the status itself, up to 599: 204 counts in slot 204, while 600 or more is put
    // in slot 599 to stay within the array.
    by_status_[std::min<std::size_t>(r.status, by_status_.size() - 1)].fetch_add(
        1, std::memory_order_relaxed);
    bytes_in_.fetch_add(r.bytes_in, std::memory_order_relaxed);
    bytes_out_.fetch_add(r.bytes_out, std::memory_order_relaxed);
    if (r.tally.db_ns > 0) {
        db_ns_.fetch_add(static_cast<std::uint64_t>(r.tally.db_ns), std::memory_order_relaxed);
    }
    // Requests that named no published method end here: they show in the status, byte and database
    // time totals, but in no call count, latency or recent error.
    if (r.method == nullptr) return;
    MethodStats& m = *r.method;
    const auto ns = static_cast<std::uint64_t>(std::max<std::int64_t>(0, r.took.count()));
    const double seconds = static_cast<double>(ns) / 1e9;
    // Finds the first bound not below the time, as "le" includes its bound: 3 ms falls in bucket 2
    // (up to 0.005 s), and so does exactly 5 ms. Above 30 s the result is 14, the extra bucket for
    // +Inf.
    const auto bucket = static_cast<std::size_t>(
        std::lower_bound(kLatencyBounds.begin(), kLatencyBounds.end(), seconds) -
        kLatencyBounds.begin());
    m.buckets[bucket].fetch_add(1, std::memory_order_relaxed);
    m.sum_ns.fetch_add(ns, std::memory_order_relaxed);
    m.calls.fetch_add(1, std::memory_order_relaxed);
    latency_.add(r.took);
    // Raises the maximum without a lock. A failed exchange loads the current value into seen, so
    // the loop ends once this time is stored or another thread has stored one at least as long.
    std::uint64_t seen = m.max_ns.load(std::memory_order_relaxed);
    while (ns > seen && !m.max_ns.compare_exchange_weak(seen, ns, std::memory_order_relaxed)) {
    }
    if (r.status >= 400) {
        m.errors.fetch_add(1, std::memory_order_relaxed);
        // Within record() only a call answered with an error takes this lock; the others pass
        // without waiting for it.
        std::lock_guard lock(rare_mutex_);
        recent_errors_.push_back(RecentError{std::chrono::system_clock::now(),
                                             std::string(r.method_name), r.status,
                                             r.tally.db_error});
        if (recent_errors_.size() > kRecentErrors) recent_errors_.pop_front();
    }
}

// Errors are summed from the methods at each reading; record() keeps no total of them. Requests
// without a published method are in neither part, so errors and latency cover the same kind of
// request.
CallTotals Metrics::totals() const {
    CallTotals t;
    t.latency = latency_.counts();
    for (const auto& [name, m] : *table_.load(std::memory_order_acquire))
        t.errors += get(m->errors);
    return t;
}

std::string Metrics::prometheus(const Gauges& g) const {
    std::string out;
    out.reserve(8192);
    Exposition e(out);
    const Table& t = *table_.load(std::memory_order_acquire);

    // Methods appear once called, so a scrape is not 370 rows of zeros.
    std::vector<std::pair<const std::string*, const MethodStats*>> called;
    // The list is fixed before the first family, so a method first called during the rendering
    // cannot turn up in one family and be absent from another. The pointers stay good because
    // tables are kept.
    for (const auto& [name, stats] : t) {
        if (get(stats->calls) > 0) called.emplace_back(&name, stats.get());
    }
    e.family("quorvi_calls_total", "counter", "Calls of each method, whatever their outcome.");
    for (const auto& [name, m] : called)
        e.sample("quorvi_calls_total", {{"method", *name}}, std::to_string(get(m->calls)));
    e.family("quorvi_call_errors_total", "counter",
             "Calls of each method answered with an error (HTTP status 400 or above).");
    for (const auto& [name, m] : called)
        e.sample("quorvi_call_errors_total", {{"method", *name}}, std::to_string(get(m->errors)));
    e.family("quorvi_call_duration_seconds", "histogram",
             "Time from a complete request to its answer, per method.");
    for (const auto& [name, m] : called) {
        // The buckets hold each call once, but the format wants running sums: counts of 3, 2 and 0
        // go out as 3, 5 and 5.
        std::uint64_t cumulative = 0;
        for (std::size_t i = 0; i < kLatencyBounds.size(); ++i) {
            cumulative += get(m->buckets[i]);
            e.sample("quorvi_call_duration_seconds_bucket",
                     {{"method", *name}, {"le", kBoundText[i]}}, std::to_string(cumulative));
        }
        cumulative += get(m->buckets.back());
        e.sample("quorvi_call_duration_seconds_bucket", {{"method", *name}, {"le", "+Inf"}},
                 std::to_string(cumulative));
        e.sample("quorvi_call_duration_seconds_sum", {{"method", *name}},
                 seconds_text(get(m->sum_ns)));
        // Uses the buckets' sum instead of calls, which may have moved on meanwhile; the format
        // requires _count to equal the +Inf bucket.
        e.sample("quorvi_call_duration_seconds_count", {{"method", *name}},
                 std::to_string(cumulative));
    }

    e.family("quorvi_http_requests_total", "counter",
             "Requests answered on the public port, by HTTP status.");
    for (std::size_t s = 0; s < by_status_.size(); ++s) {
        if (const auto n = get(by_status_[s]); n > 0)
            e.sample("quorvi_http_requests_total", {{"code", std::to_string(s)}},
                     std::to_string(n));
    }
    e.single("quorvi_http_received_bytes_total", "counter",
             "Bytes of requests (head and body) received on the public port.",
             std::to_string(get(bytes_in_)));
    e.single("quorvi_http_sent_bytes_total", "counter",
             "Bytes of answers (head and body) sent on the public port.",
             std::to_string(get(bytes_out_)));
    e.single("quorvi_dataset_rows_encoded_total", "counter",
             "Rows written into the datasets of answers.", std::to_string(get(rows_)));
    e.single("quorvi_db_time_seconds_total", "counter", "Time calls spent in database round trips.",
             seconds_text(get(db_ns_)));

    e.single("quorvi_sessions", "gauge", "Live client sessions.", std::to_string(g.sessions));
    e.single("quorvi_connections_open", "gauge", "Open connections of the public port.",
             std::to_string(g.open_connections));
    e.single("quorvi_connections_refused_total", "counter",
             "Connections refused because too many were open.", std::to_string(get(refused_)));
    e.single("quorvi_ready_checks_total", "counter",
             "Readiness checks (/ready of the admin listener) answered.",
             std::to_string(get(ready_checks_)));
    e.single("quorvi_calls_in_progress", "gauge", "Calls running or waiting for their turn.",
             std::to_string(g.calls_in_progress));

    e.single("quorvi_db_pool_size", "gauge", "Database connections the pool may open.",
             std::to_string(g.pool_size));
    e.single("quorvi_db_pool_open", "gauge", "Database connections open, idle or in use.",
             std::to_string(g.pool_open));
    e.single("quorvi_db_pool_in_use", "gauge", "Database connections lent to calls.",
             std::to_string(g.pool_in_use));
    e.single("quorvi_db_pool_waiting", "gauge", "Calls waiting for a database connection.",
             std::to_string(g.pool_waiting));
    e.single("quorvi_db_pool_waits_total", "counter",
             "Calls that had to wait for a database connection.", std::to_string(g.pool_waits));
    e.single("quorvi_db_pool_wait_seconds_total", "counter",
             "Time calls spent waiting for a database connection.", seconds_text(g.pool_wait_ns));
    e.single("quorvi_db_pool_timeouts_total", "counter",
             "Calls that gave up waiting for a database connection.",
             std::to_string(g.pool_timeouts));

    e.family("quorvi_db_errors_total", "counter",
             "Database errors by the database's error number (0: failures of our own).");
    {
        std::lock_guard lock(rare_mutex_);
        for (const auto& [code, n] : db_errors_)
            e.sample("quorvi_db_errors_total", {{"code", std::to_string(code)}}, std::to_string(n));
    }
    char start[32];
    std::snprintf(start, sizeof start, "%.3f",
                  std::chrono::duration<double>(started_.time_since_epoch()).count());
    e.single("quorvi_start_time_seconds", "gauge", "When the process started, in Unix time.",
             start);
    return out;
}

std::string Metrics::status_json(const Gauges& g) const {
    using nlohmann::json;
    const Table& t = *table_.load(std::memory_order_acquire);
    std::uint64_t calls = 0, errors = 0;
    // Plain copies of the counters: sorting on the live atomics could see a value change between
    // two comparisons, and std::sort needs a consistent order.
    struct Row {
        const std::string* name;
        std::uint64_t calls, errors, sum_ns, max_ns;
    };
    std::vector<Row> rows;
    for (const auto& [name, m] : t) {
        const auto c = get(m->calls);
        // Also keeps the averages below from dividing by zero.
        if (c == 0) continue;
        rows.push_back({&name, c, get(m->errors), get(m->sum_ns), get(m->max_ns)});
        calls += c;
        errors += rows.back().errors;
    }
    // Slowest by average, in whole nanoseconds: 10 calls taking 50 ms together (5 ms each) come
    // before 1000 calls taking 2 s (2 ms each).
    std::sort(rows.begin(), rows.end(),
              [](const Row& a, const Row& b) { return a.sum_ns / a.calls > b.sum_ns / b.calls; });
    // Cut only now, after the loop has added the figures of every called method to calls and
    // errors.
    if (rows.size() > kSlowestShown) rows.resize(kSlowestShown);
    json slowest = json::array();
    for (const auto& r : rows) {
        const double average_ns = static_cast<double>(r.sum_ns) / static_cast<double>(r.calls);
        slowest.push_back({{"method", *r.name},
                           {"calls", r.calls},
                           {"errors", r.errors},
                           {"avg_ms", average_ns / 1e6},
                           {"max_ms", static_cast<double>(r.max_ns) / 1e6}});
    }
    json recent = json::array();
    {
        std::lock_guard lock(rare_mutex_);
        // New errors are pushed at the back, so going backwards lists the latest first.
        for (auto it = recent_errors_.rbegin(); it != recent_errors_.rend(); ++it) {
            recent.push_back({{"at_ms", std::chrono::duration_cast<std::chrono::milliseconds>(
                                            it->at.time_since_epoch())
                                            .count()},
                              {"method", it->method},
                              {"status", it->status},
                              {"db_error", it->db_error}});
        }
    }
    const auto now = std::chrono::system_clock::now();
    json j = {
        {"now_ms",
         std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count()},
        {"uptime_s", std::chrono::duration<double>(now - started_).count()},
        {"sessions", g.sessions},
        {"connections", g.open_connections},
        {"calls_in_progress", g.calls_in_progress},
        {"calls", calls},
        {"errors", errors},
        {"bytes_in", get(bytes_in_)},
        {"bytes_out", get(bytes_out_)},
        {"rows", get(rows_)},
        {"pool",
         {{"size", g.pool_size},
          {"open", g.pool_open},
          {"in_use", g.pool_in_use},
          {"waiting", g.pool_waiting},
          {"waits", g.pool_waits},
          {"wait_ms", static_cast<double>(g.pool_wait_ns) / 1e6},
          {"timeouts", g.pool_timeouts}}},
        {"slowest", std::move(slowest)},
        {"recent_errors", std::move(recent)},
    };
    return j.dump();
}

}  // namespace quorvi::ops
