#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "ops/metrics.h"

namespace quorvi::ops {

// What the admin listener reads from the rest of the process.
struct AdminSources {
    std::function<Gauges()> gauges;
    // Empty when the database answers, else why it does not. Runs on a thread of its own
    // and may block; /ready gives up on it after a second.
    std::function<std::string()> database_check;
    // How often the status page's history takes a sample (see ops/history.h).
    std::chrono::seconds history_interval{5};
};

// The operator's listener, apart from the public port: GET /metrics (Prometheus text),
// /health (the process answers), /ready (the database answers within a second), / (the
// status page), /status.json (its figures) and /history.json (their last 15 minutes, sampled
// from the listener's start on). Anything else is 404; a verb other than GET
// or HEAD is 405.
class AdminServer {
  public:
    explicit AdminServer(AdminSources sources);
    ~AdminServer();
    AdminServer(const AdminServer&) = delete;
    AdminServer& operator=(const AdminServer&) = delete;

    // Listens on address (an IPv4 or IPv6 literal) and port (0: any free port). Throws
    // std::system_error when it cannot bind, std::invalid_argument for a bad address.
    void start(const std::string& address, unsigned short port);
    // Closes the listener and its connections; safe to call when stopped.
    void stop();
    unsigned short port() const;

    struct State;

  private:
    std::shared_ptr<State> state_;
};

// The status page: one HTML file with its script, embedded in the executable when it is built.
std::string_view status_page_html();

}  // namespace quorvi::ops
