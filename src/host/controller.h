#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "host/server_settings.h"
#include "transport/dispatcher.h"
#include "transport/http_server.h"
#include "transport/registry.h"
#include "transport/session_table.h"

namespace quorvi::host {

// Starts and stops the listener, as the control window and the signals ask.
class Controller {
  public:
    Controller(const transport::Registry& registry, const ServerSettings& settings);
    ~Controller();

    // Converts the port text and starts listening on every local address. Throws
    // std::invalid_argument for a port text that is not a port and std::system_error when the
    // port cannot be bound; the listener stays stopped then. Harmless while running.
    void start(const std::string& port_text);

    // Stops accepting, lets running calls answer (bounded by the stop grace), closes every
    // connection and ends every session.
    void stop();

    bool running() const { return server_.running(); }
    unsigned short port() const { return server_.port(); }
    transport::SessionTable& sessions() { return sessions_; }
    transport::HttpServer& server() { return server_; }

  private:
    void sweep_loop();

    const ServerSettings settings_;
    transport::SessionTable sessions_;
    transport::Dispatcher dispatcher_;
    transport::HttpServer server_;

    std::mutex sweep_mutex_;
    std::condition_variable sweep_cv_;
    bool quitting_ = false;
    std::thread sweeper_;
};

}  // namespace quorvi::host
