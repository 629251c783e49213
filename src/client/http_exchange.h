#pragma once

// One request and its answer over a fresh HTTP/1.1 connection, plain or TLS, with the headers
// the suite's own clients send.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "client/request.h"

namespace quorvi::client {

struct Server {
    std::string host;
    std::uint16_t port = 8080;
    bool tls = false;                              // the certificate must verify for `host`
    std::optional<std::filesystem::path> ca_file;  // nothing: the system's store
    std::string authorization;                     // the Authorization header, or ""
};

// "https://host:port", or "host:port" for plain HTTP, as messages name the server.
std::string server_text(const Server& server);

// "Basic ..." for a user and password.
std::string basic_authorization(const std::string& user, const std::string& password);

struct HttpAnswer {
    unsigned status = 0;
    std::string reason;
    std::string pragma;  // the Pragma header, or ""
    std::string content_type;
    std::string body;
};

// Sends `session` as "Pragma: dssession=..." when it is not empty. Throws ConnectionError
// when there is no answer within `timeout`, CertificateError when the server's certificate
// does not verify, InputError when the CA file cannot be read.
HttpAnswer exchange(const Server& server, const RestRequest& request, const std::string& session,
                    std::chrono::seconds timeout);

}  // namespace quorvi::client
