#include "transport/rest_target.h"

#include "text/ascii.h"

namespace quorvi::transport {
namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Keeps empty parts and returns at least one part even for empty input, so callers may use back()
// on the result.
std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const auto at = s.find(sep, start);
        parts.push_back(s.substr(start, at == std::string_view::npos ? s.npos : at - start));
        if (at == std::string_view::npos) break;
        start = at + 1;
    }
    return parts;
}

}  // namespace

std::string url_decode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < s.size() && hex_value(s[i + 1]) >= 0 &&
                   hex_value(s[i + 2]) >= 0) {
            // "%C3" gives 12 * 16 + 3 = 195, one byte; whether the bytes form valid UTF-8 is not
            // checked here.
            out += static_cast<char>(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

std::optional<std::string> session_from_pragma(std::string_view pragma) {
    for (auto item : split(pragma, ',')) {
        item = trim(item);
        constexpr std::string_view key = "dssession=";
        // The "=" belongs to the key, which keeps "dssessionexpires=..." from matching.
        if (text::iequals(item.substr(0, key.size()), key)) {
            return std::string(trim(item.substr(key.size())));
        }
    }
    return std::nullopt;
}

RestTarget parse_rest_target(std::string_view verb, std::string_view target) {
    RestTarget t;
    std::string_view path = target;
    std::string_view query;
    if (const auto q = target.find('?'); q != std::string_view::npos) {
        path = target.substr(0, q);
        query = target.substr(q + 1);
    }
    // "datasnap*": every path whose first segment begins with it goes to the dispatcher.
    if (!path.starts_with("/datasnap")) {
        t.kind = RestTarget::Kind::Page;
        return t;
    }
    // Done before the verb and path checks, so a BadVerb or BadPath result carries the session as
    // well. With several matching pairs the last one wins.
    for (auto pair : split(query, '&')) {
        const auto eq = pair.find('=');
        const auto name = pair.substr(0, eq);
        if (eq != std::string_view::npos && (name == "sid" || name == "SESSIONID")) {
            t.session = url_decode(pair.substr(eq + 1));
        }
    }
    const bool get = verb == "GET", post = verb == "POST", put = verb == "PUT",
               del = verb == "DELETE";
    if (!(get || post || put || del)) {
        t.kind = RestTarget::Kind::BadVerb;
        t.message = "Command " + std::string(verb) +
                    " in request is not supported. Accepted commands are: GET, POST, PUT and "
                    "DELETE";
        return t;
    }
    auto segments = split(path.substr(1), '/');
    // Clients close every segment with "/": one trailing empty segment starts no argument.
    if (segments.size() > 1 && segments.back().empty()) segments.pop_back();
    // The prefix test above also lets "/datasnapx/..." through; the exact comparison here refuses
    // it.
    if (segments.size() < 4 || segments[0] != "datasnap" || segments[1] != "rest" ||
        segments[3].empty()) {
        t.kind = RestTarget::Kind::BadPath;
        t.message = "The path " + std::string(path.substr(0, 200)) + " names no remote method";
        return t;
    }
    t.kind = RestTarget::Kind::Call;
    t.class_name = url_decode(segments[2]);
    std::string method = url_decode(segments[3]);
    const char first = method.front();
    // A quoted name is taken literally: POST to %22Echo%22 calls Echo, while POST to Echo calls
    // updateEcho. GET adds no prefix either way.
    if (first == '"' || first == '\'') {
        method.erase(0, 1);
        if (!method.empty() && method.back() == first) method.pop_back();
    } else if (post) {
        method = "update" + method;
    } else if (put) {
        method = "accept" + method;
    } else if (del) {
        method = "cancel" + method;
    }
    t.method = std::move(method);
    // Empty segments in the middle count as empty arguments: "/datasnap/rest/TSM/Echo//b/" gives
    // "" and "b".
    for (std::size_t i = 4; i < segments.size(); ++i)
        t.path_args.push_back(url_decode(segments[i]));
    return t;
}

}  // namespace quorvi::transport
