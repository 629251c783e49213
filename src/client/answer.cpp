/*
 * Sorts an HTTP answer into an Outcome by its status and the shape of its JSON body. The tests run
 * from the most specific to the least: a result, an expired session, a refusal by status, an error
 * text, and last whatever fits none of them. Nothing is thrown for a body that is not JSON; it
 * only fails the shape tests.
 */
#include "client/answer.h"

namespace quorvi::client {
namespace {

using Json = nlohmann::ordered_json;

// At most a few lines of an answer go into a message.
std::string excerpt(const std::string& body) {
    constexpr std::size_t limit = 300;
    std::string s = body.substr(0, limit);
    for (char& c : s) {
        if (static_cast<unsigned char>(c) < 0x20 && c != '\n') c = ' ';
    }
    if (body.size() > limit) s += "...";
    return s;
}

Outcome unexpected(const HttpAnswer& a, const std::string& what) {
    std::string m = "HTTP " + std::to_string(a.status);
    if (!a.reason.empty()) m += " " + a.reason;
    m += ": " + what;
    if (!a.body.empty()) m += ": " + excerpt(a.body);
    return {Outcome::Kind::Unexpected, m, {}};
}

}  // namespace

Outcome interpret_answer(const HttpAnswer& a) {
    // The server's answers are (nearly) all JSON; parse failures are reported per status.
    const Json body = Json::parse(a.body, nullptr, false);
    const bool object = !body.is_discarded() && body.is_object();

    if (a.status == 200 || a.status == 201) {
        // The result must be the sole member: {"result":[1]} succeeds, while {"result":[1],"x":2}
        // is reported as unexpected.
        if (object && body.size() == 1 && body.contains("result") && body["result"].is_array()) {
            return {Outcome::Kind::Success, {}, body["result"]};
        }
        return unexpected(a, "the answer is not a result");
    }
    // Has to come before the plain 403 test below, which would otherwise report an expired session
    // as Forbidden.
    if (a.status == 403 && object && body.contains("SessionExpired")) {
        const Json& m = body["SessionExpired"];
        return {Outcome::Kind::Expired, m.is_string() ? m.get<std::string>() : m.dump(), {}};
    }
    if (a.status == 401 || a.status == 403) {
        std::string m = std::to_string(a.status);
        if (!a.reason.empty()) m += " " + a.reason;
        return {a.status == 401 ? Outcome::Kind::Unauthorized : Outcome::Kind::Forbidden, m, {}};
    }
    if (object && body.contains("error")) {
        const Json& m = body["error"];
        return {Outcome::Kind::Error, m.is_string() ? m.get<std::string>() : m.dump(), {}};
    }
    return unexpected(a, "not an answer of a call");
}

}  // namespace quorvi::client
