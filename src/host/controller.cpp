/*
 * Ties the listener to a session table that calls reach through the dispatcher, and runs a
 * background thread that drops expired sessions from that same table. The thread lives from
 * construction to destruction, whether or not the listener runs. It is joined before the final
 * stop.
 */
#include "host/controller.h"

#include <algorithm>

#include "ops/metrics.h"
#include "transport/log.h"

namespace quorvi::host {

Controller::Controller(const transport::Registry& registry, const ServerSettings& settings)
    : settings_(settings),
      sessions_(settings.session_timeout),
      dispatcher_(registry, sessions_, {.default_layout = settings.dataset_layout}),
      server_(dispatcher_, settings.http),
      sweeper_([this] { sweep_loop(); }) {
    ops::metrics().add_methods(registry.names());
}

Controller::~Controller() {
    {
        // Setting the flag under the mutex keeps the sweeper from missing the wake-up between
        // testing it and falling asleep, which would hold the join for up to a period.
        std::lock_guard lock(sweep_mutex_);
        quitting_ = true;
    }
    sweep_cv_.notify_all();
    sweeper_.join();
    stop();
}

void Controller::start(const std::string& port_text) {
    if (server_.running()) return;
    const unsigned short port = parse_port(port_text);
    server_.start(port);
    log_line("listening on port " + std::to_string(server_.port()) +
             (settings_.http.protection.tls() ? " (TLS)" : ""));
}

void Controller::stop() {
    if (!server_.running() && sessions_.size() == 0) return;
    server_.stop(settings_.stop_grace);
    // Cleared after the server has stopped, so that calls finishing within the grace still have
    // their sessions.
    sessions_.clear();
    log_line("stopped");
}

// Expired sessions go away even when nobody asks for them, so memory stays bounded.
void Controller::sweep_loop() {
    // A quarter of the timeout within bounds: 20 s gives a sweep every 5 s, an hour gives one
    // every 60 s.
    const auto period = std::clamp(settings_.session_timeout / 4, std::chrono::milliseconds(100),
                                   std::chrono::milliseconds(60000));
    std::unique_lock lock(sweep_mutex_);
    while (!sweep_cv_.wait_for(lock, period, [this] { return quitting_; })) {
        sessions_.sweep();
    }
}

}  // namespace quorvi::host
