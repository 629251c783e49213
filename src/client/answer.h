#pragma once

// What an HTTP answer says: the call's results, its error, an expired session, or something
// this server never sends.

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "client/http_exchange.h"

namespace quorvi::client {

struct Outcome {
    enum class Kind : std::uint8_t { Success, Error, Expired, Unexpected };
    Kind kind = Kind::Unexpected;
    std::string message;            // the error text, or what was unexpected
    nlohmann::ordered_json result;  // Success: the "result" array
};

Outcome interpret_answer(const HttpAnswer& a);

}  // namespace quorvi::client
