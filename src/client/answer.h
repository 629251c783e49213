#pragma once

// What an HTTP answer says: the call's results, its error, an expired session, a refusal of
// the caller (401, 403), or something this server never sends.

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "client/http_exchange.h"

namespace quorvi::client {

struct Outcome {
    enum class Kind : std::uint8_t {
        Success,
        Error,
        Expired,
        Unauthorized,  // 401: no credentials, or ones the server does not accept
        Forbidden,     // 403 but for an expired session: this client may not call
        Unexpected,
    };
    Kind kind = Kind::Unexpected;
    std::string message;            // the error text, or what was unexpected
    nlohmann::ordered_json result;  // Success: the "result" array
};

Outcome interpret_answer(const HttpAnswer& a);

}  // namespace quorvi::client
