#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace quorvi::test {

struct HttpResponse {
    unsigned status = 0;
    std::string reason;
    std::map<std::string, std::string> headers;  // lower-case names
    std::string body;

    std::string header(const std::string& lower_name) const;
    // The dssession item of the Pragma header, or "" when there is none.
    std::string session() const;
};

// A keep-alive HTTP/1.1 client on 127.0.0.1, the way the suite's clients talk to the server.
class HttpClient {
  public:
    explicit HttpClient(unsigned short port);
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    HttpResponse request(const std::string& verb, const std::string& target,
                         const std::string& body = "",
                         const std::map<std::string, std::string>& headers = {});

    // GET with the session kept between calls (the Pragma item of the last answer is sent).
    HttpResponse call(const std::string& target);

    std::string session;  // sent as "Pragma: dssession=..." when not empty

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    unsigned short port_;
};

// Sends raw bytes on a fresh connection and returns everything the server answers until it
// closes the connection or timeout_ms pass without a byte.
std::string raw_exchange(unsigned short port, const std::string& bytes, int timeout_ms = 60000);

}  // namespace quorvi::test
