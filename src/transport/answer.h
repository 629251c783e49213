#pragma once

#include <string>

namespace quorvi::transport {

// An HTTP answer before it is put on the wire.
struct Answer {
    unsigned status = 200;
    std::string reason;  // empty: the standard text of the status
    std::string content_type = "application/json; charset=UTF-8";
    std::string body;
    std::string pragma;  // empty: no Pragma header
};

}  // namespace quorvi::transport
