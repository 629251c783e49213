#pragma once

// One terminal's keep-alive HTTP/1.1 connection, as the suite's clients hold it: the session of
// the last answer is sent back, and a server that cannot be reached is left for the next port.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorvi::reliability {

struct Reply {
    unsigned status = 0;
    std::string reason;
    std::string body;
};

class HttpLink {
  public:
    // `first` picks the port tried first (modulo the number of ports).
    HttpLink(std::string host, std::vector<unsigned short> ports, std::size_t first,
             std::chrono::milliseconds call_timeout);
    ~HttpLink();
    HttpLink(const HttpLink&) = delete;
    HttpLink& operator=(const HttpLink&) = delete;

    // The answer, or nothing when none came (refused, reset, timed out, unreadable): the
    // connection is then closed, and the next call goes to the next port.
    std::optional<Reply> send(const std::string& verb, const std::string& target,
                              const std::string& body = {});

    // Forgets the session, as a client does on "Session has expired".
    void forget_session() { session_.clear(); }
    const std::string& last_failure() const { return last_failure_; }

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::string host_;
    std::vector<unsigned short> ports_;
    std::size_t port_index_;
    std::chrono::milliseconds call_timeout_;
    std::string session_;
    std::string last_failure_;
};

// "8080,8081" as ports; throws std::invalid_argument on anything else.
std::vector<unsigned short> parse_ports(const std::string& text);

// The first item of {"result":[...]} when it is a string, else nothing.
std::optional<std::string> result_text(const std::string& body);

}  // namespace quorvi::reliability
