#pragma once

// A keep-alive HTTP/1.1 connection to one server for the comparison's own calls (the
// candidate's, and the primary's second answers), used by one thread at a time: an exchange
// blocks that thread until the answer or the deadline, never a client's.

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>

namespace quorvi::compare {

struct Endpoint {
    std::string host;
    std::string port;
    std::string text() const { return "http://" + host + ":" + port; }
};

// "http://host:port" (the port defaults to 80); throws std::invalid_argument for anything else.
Endpoint parse_http_url(const std::string& url);

struct UpstreamRequest {
    std::string verb;
    std::string target;
    std::string pragma;  // sent when not empty
    std::string content_type;
    std::string body;
};

struct UpstreamReply {
    unsigned status = 0;
    std::string pragma;
    std::string body;
};

class UpstreamError : public std::runtime_error {
  public:
    explicit UpstreamError(const std::string& what, bool unreachable = false)
        : std::runtime_error(what), unreachable_(unreachable) {}
    // No connection could be made at all (refused, no route), as opposed to no answer.
    bool unreachable() const { return unreachable_; }

  private:
    bool unreachable_;
};

class Upstream {
  public:
    Upstream(Endpoint where, std::chrono::milliseconds timeout);
    ~Upstream();
    Upstream(const Upstream&) = delete;
    Upstream& operator=(const Upstream&) = delete;

    // Throws UpstreamError when the server cannot be reached or does not answer in time. A
    // kept connection the server had closed meanwhile is opened again, and the request sent
    // again, only when the server took none of it.
    UpstreamReply exchange(const UpstreamRequest& request);

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace quorvi::compare
