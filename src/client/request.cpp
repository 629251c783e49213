/*
 * Turns a method name and its arguments into the verb, target and body of a REST request. The
 * first argument that needs the body decides everything: those before it become path segments, and
 * with none the request is a GET.
 */
#include "client/request.h"

#include <nlohmann/json.hpp>

namespace quorvi::client {

std::string encode_segment(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '_' || c == '.' || c == '~' || c == ':') {
            out += ch;
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            // The two halves of the byte index the digits: 0xC3 gives 12 and 3, hence "%C3". A
            // slash is encoded too, so "a/b" stays one segment.
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

RestRequest build_request(std::string_view method, const std::vector<WireArg>& args) {
    std::size_t in_path = 0;
    while (in_path < args.size() && args[in_path].kind == WireArg::Kind::Text) ++in_path;
    // Text a, Json 1, Text b give in_path 1: "a/" ends the path and the body is
    // {"_parameters":[1,"b"]}.
    const bool post = in_path < args.size();

    RestRequest r;
    r.verb = post ? "POST" : "GET";
    r.target = "/datasnap/rest/TSM/";
    // A POST of an unquoted name would call the "update"-prefixed method.
    if (post) r.target += "%22";
    r.target += encode_segment(method);
    if (post) r.target += "%22";
    r.target += '/';
    // Each argument closes with its own slash, so an empty one still holds its place.
    for (std::size_t k = 0; k < in_path; ++k) {
        r.target += encode_segment(args[k].value);
        r.target += '/';
    }
    if (!post) return r;

    std::vector<std::string> body;
    for (std::size_t k = in_path; k < args.size(); ++k) {
        const WireArg& a = args[k];
        if (a.kind == WireArg::Kind::Json) {
            body.push_back(a.value);
        } else if (a.value == "null") {
            body.emplace_back("null");
        } else {
            body.push_back(nlohmann::json(a.value).dump(-1, ' ', true,
                                                        nlohmann::json::error_handler_t::replace));
        }
    }
    if (body.size() == 1) {
        // A single body argument travels bare, without the _parameters wrapper.
        r.body = std::move(body.front());
    } else {
        r.body = R"({"_parameters":[)";
        for (std::size_t k = 0; k < body.size(); ++k) {
            if (k > 0) r.body += ',';
            r.body += body[k];
        }
        r.body += "]}";
    }
    return r;
}

}  // namespace quorvi::client
