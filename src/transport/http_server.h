#pragma once

#include <chrono>
#include <cstddef>
#include <memory>

#include "transport/access_control.h"
#include "transport/dispatcher.h"

namespace quorvi::transport {

struct HttpSettings {
    std::size_t header_limit = 8 * 1024;              // request line and headers together
    std::size_t max_body = 64 * 1024 * 1024;          // large dataset uploads fit
    std::chrono::milliseconds header_timeout{30000};  // also the idle wait between requests
    std::chrono::milliseconds body_timeout{120000};
    std::chrono::milliseconds write_timeout{120000};
    std::size_t max_connections = 5000;
    unsigned io_threads = 2;
    unsigned workers = 32;
    Protection protection;  // TLS, users, client networks: none by default
};

// The HTTP listener: serves connections on a few network threads and runs the methods that
// may block on the database on a bounded pool of workers.
class HttpServer {
  public:
    HttpServer(Dispatcher& dispatcher, HttpSettings settings);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Binds every local address on port (0: any free port) and starts accepting. Throws
    // std::system_error when the port cannot be bound; nothing is left listening then.
    // With TLS configured, a certificate or key that cannot be loaded throws
    // std::runtime_error, as does a users file that cannot be read.
    void start(unsigned short port);

    // Applies what may change while serving: body size, timeouts, connection limit, client
    // networks and the users file (the users file is read again). The rest of `settings` is
    // ignored. A users file that cannot be read throws std::runtime_error and changes nothing.
    void apply(const HttpSettings& settings);

    // Stops accepting, lets running calls finish and answer within grace, then closes every
    // connection. Safe to call when stopped.
    void stop(std::chrono::milliseconds grace);

    bool running() const;
    unsigned short port() const;           // the bound port while running
    std::size_t open_connections() const;  // for tests and the operator
    std::size_t calls_in_progress() const;

    struct State;  // shared with the connections, which may outlive a stop

  private:
    std::shared_ptr<State> state_;
};

}  // namespace quorvi::transport
