#pragma once

// The reading of a request body that read_json_body must agree with: nlohmann's own parser,
// with values nested deeper than max_depth refused; and a text of a JSON value that tells
// every type apart (an unsigned 1 from a signed 1, 1 from 1.0).

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace quorvi::test {

inline std::optional<nlohmann::ordered_json> reference_json(std::string_view text, int max_depth) {
    using Json = nlohmann::ordered_json;
    struct TooDeep {};
    try {
        Json j = Json::parse(
            text,
            [max_depth](int depth, Json::parse_event_t, Json&) {
                if (depth > max_depth) throw TooDeep{};
                return true;
            },
            false);
        if (j.is_discarded()) return std::nullopt;
        return j;
    } catch (const TooDeep&) {
        return std::nullopt;
    }
}

inline std::string typed_text(const nlohmann::ordered_json& j) {
    using V = nlohmann::ordered_json::value_t;
    switch (j.type()) {
        case V::number_unsigned:
            return "u" + j.dump();
        case V::number_integer:
            return "i" + j.dump();
        case V::number_float: {
            char b[40];
            std::snprintf(b, sizeof b, "f%a", j.get<double>());
            return b;
        }
        case V::array: {
            std::string s = "[";
            for (const auto& e : j) s += typed_text(e) + ",";
            return s + "]";
        }
        case V::object: {
            std::string s = "{";
            for (const auto& [k, v] : j.items())
                s += nlohmann::ordered_json(k).dump() + ":" + typed_text(v) + ",";
            return s + "}";
        }
        default:
            return j.dump();
    }
}

inline std::string typed_text(const std::optional<nlohmann::ordered_json>& j) {
    return j ? typed_text(*j) : std::string("(refused)");
}

}  // namespace quorvi::test
