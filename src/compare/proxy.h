#pragma once

// The listener the clients connect to. Every request goes to the primary on a connection of
// its own for the client's connection, kept open between requests, and the primary's answer
// goes back to the client as the bytes the primary sent; only once it is on its way is the call
// handed to the comparison, which the client never waits for. The operator's listener beside
// it serves the report.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "compare/report.h"
#include "compare/shadow.h"
#include "compare/upstream.h"

namespace quorvi::compare {

struct ProxySettings {
    Endpoint primary;
    unsigned threads = 0;  // 0: one for each core the process may run on
    std::size_t max_connections = 5000;
    std::size_t max_body = std::size_t{64} << 20;   // a request's body; the primary's bound
    std::chrono::milliseconds idle_timeout{30000};  // between a client's requests
    std::chrono::milliseconds primary_timeout{600000};
    std::string listen_address = "0.0.0.0";
    std::string admin_address = "127.0.0.1";
    std::filesystem::path report_dir = ".";
};

class Proxy {
  public:
    // `figures` fills in what the report says of the proxy when it is rendered.
    Proxy(ProxySettings settings, Report& report, Shadow& shadow,
          std::function<ProxyFigures()> figures);
    ~Proxy();
    Proxy(const Proxy&) = delete;
    Proxy& operator=(const Proxy&) = delete;

    // Listens for clients on `port` and, unless `admin_port` is 0 and `admin` false, for the
    // operator on the admin address; 0 takes any free port. Throws std::system_error when a
    // port cannot be bound.
    void start(unsigned short port, unsigned short admin_port, bool admin);
    void stop();
    unsigned short port() const;
    unsigned short admin_port() const;
    std::uint64_t other_requests() const;

    // Writes compare-report.json and compare-report.html into the report folder; returns the
    // two paths. Throws std::runtime_error when they cannot be written.
    std::pair<std::filesystem::path, std::filesystem::path> write_report() const;

    struct State;

  private:
    std::shared_ptr<State> state_;
};

}  // namespace quorvi::compare
