#pragma once

// The comparison's side of the traffic: each call the primary has answered is handed over with
// both its request and its answer, and is sent to the candidate on a worker of its own, on the
// candidate's session for the client's primary session. Some reads also go to the primary a
// second time, later, on a session of the proxy's own: what differs between the primary's two
// answers is noise. Calls of one primary session are replayed in their order; the queues are
// bounded, and a call that finds no room is counted as dropped, never waited for.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "compare/report.h"
#include "compare/upstream.h"
#include "transport/registry.h"

namespace quorvi::compare {

struct MethodInfo {
    transport::MethodKind kind = transport::MethodKind::Unstated;
    std::vector<transport::Param> params;
    bool rows_unordered = false;
};
using MethodTable = std::map<std::string, MethodInfo, std::less<>>;

// Every method of `registry` with its kind and parameters, rows kept in order.
MethodTable method_table_of(const transport::Registry& registry);

struct ShadowSettings {
    Endpoint primary;
    Endpoint candidate;
    bool mirror_writes = false;
    bool candidate_writable = false;  // reads through work tables go to the candidate too
    unsigned workers = 8;
    std::size_t queue_limit = 1000;                   // calls waiting, all workers together
    std::size_t queue_bytes = std::size_t{64} << 20;  // their requests and answers together
    std::chrono::milliseconds candidate_timeout{10000};
    std::chrono::milliseconds primary_timeout{60000};
    // Noise: the first calls of each read method, then one in `noise_every`, are asked of the
    // primary again `noise_delay` after its first answer (0: never).
    unsigned noise_first = 3;
    unsigned noise_every = 20;
    std::chrono::milliseconds noise_delay{1100};
    std::size_t noise_queue_limit = 256;
    std::size_t sessions = 100000;  // primary sessions remembered, the least recent forgotten
    bool log_calls = false;         // a line per compared call: method and outcome only
};

// One call as the primary answered it.
struct ShadowCall {
    std::string method;
    std::string verb;
    std::string target;
    std::string pragma;  // the request's Pragma header
    std::string content_type;
    std::string body;
    unsigned status = 0;
    std::string answer_pragma;
    std::string answer_body;
    std::size_t bytes() const {
        return target.size() + pragma.size() + body.size() + answer_pragma.size() +
               answer_body.size() + 256;
    }
};

// The least recently used primary sessions, each with the session of another server that
// stands for it.
class SessionMap {
  public:
    explicit SessionMap(std::size_t capacity) : capacity_(capacity) {}
    std::optional<std::string> find(const std::string& primary);
    void set(const std::string& primary, std::string other);
    void forget(const std::string& primary);
    std::size_t size() const;

  private:
    using Order = std::list<std::string>;
    struct Item {
        std::string other;
        Order::iterator at;
    };
    const std::size_t capacity_;
    mutable std::mutex mutex_;
    Order order_;  // most recent first
    std::unordered_map<std::string, Item> items_;
};

class Shadow {
  public:
    Shadow(ShadowSettings settings, const MethodTable& methods, Report& report);
    ~Shadow();  // stops the workers; what still waits is dropped
    Shadow(const Shadow&) = delete;
    Shadow& operator=(const Shadow&) = delete;

    // Whether the call is to go to the candidate at all; a call that is not is counted as
    // skipped here. Cheap, for the listener's threads.
    bool wanted(std::string_view method, unsigned primary_status);
    // Queues the call, or counts it as dropped when there is no room. Never blocks.
    void offer(ShadowCall call);

    std::size_t queued() const;
    std::size_t queue_limit() const { return settings_.queue_limit; }
    // Waits until nothing is queued or being compared, within `limit` (for tests and the
    // report written at exit).
    bool drain(std::chrono::milliseconds limit);

  private:
    struct Worker;
    struct Probe {
        std::chrono::steady_clock::time_point due;
        ShadowCall call;
    };

    void run(Worker& w);
    void compare(Worker& w, ShadowCall& call);
    void probe_loop();
    bool probe_wanted(const std::string& method);
    std::string request_text(const ShadowCall& call, const MethodInfo* info) const;

    const ShadowSettings settings_;
    const MethodTable& methods_;
    Report& report_;
    SessionMap candidate_sessions_;
    SessionMap probe_sessions_;

    std::vector<std::unique_ptr<Worker>> workers_;
    std::atomic<std::size_t> queued_{0};
    std::atomic<std::size_t> queued_bytes_{0};
    std::atomic<std::size_t> busy_{0};

    std::mutex probe_mutex_;
    std::condition_variable probe_cv_;
    std::deque<Probe> probes_;
    std::map<std::string, std::uint64_t, std::less<>> probe_counts_;
    bool quitting_ = false;
    std::thread probe_thread_;
};

// The session a request names: its Pragma's dssession, else the sid or SESSIONID of its
// query; "" for none.
std::string request_session(const std::string& target, const std::string& pragma);

}  // namespace quorvi::compare
