#pragma once

// Where each argument of a call goes, the way the platform's REST client placed them: the
// leading arguments that fit in a URL go in the path; the first one that does not, and every
// one after it, go in the body.

#include <string>
#include <string_view>
#include <vector>

namespace quorvi::client {

// One argument ready for the wire.
struct WireArg {
    enum class Kind : std::uint8_t {
        Text,  // fits in the URL; in the body it becomes a JSON string ("null": JSON null)
        Json,  // JSON text that only the body can carry (dataset lists, literal values)
    };
    Kind kind = Kind::Text;
    std::string value;
};

struct RestRequest {
    std::string verb;    // GET, or POST when a body is sent
    std::string target;  // /datasnap/rest/TSM/<method>/<arg>/.../
    std::string body;    // empty for GET
};

RestRequest build_request(std::string_view method, const std::vector<WireArg>& args);

// A path segment as the platform's client encodes it: form style, a space as "+" and a
// literal "+" as "%2B"; other bytes outside [A-Za-z0-9-_.~:] as %XX.
std::string encode_segment(std::string_view text);

}  // namespace quorvi::client
