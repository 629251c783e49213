#pragma once

// One request and its answer over a fresh HTTP/1.1 connection, with the headers the suite's
// own clients send.

#include <chrono>
#include <cstdint>
#include <string>

#include "client/request.h"

namespace quorvi::client {

struct HttpAnswer {
    unsigned status = 0;
    std::string reason;
    std::string pragma;  // the Pragma header, or ""
    std::string content_type;
    std::string body;
};

// Sends `session` as "Pragma: dssession=..." when it is not empty. Throws ConnectionError
// when there is no answer within `timeout`.
HttpAnswer exchange(const std::string& host, std::uint16_t port, const RestRequest& request,
                    const std::string& session, std::chrono::seconds timeout);

}  // namespace quorvi::client
