#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quorvi::transport {

// What a request's path and verb ask for, before any session or method is looked at.
struct RestTarget {
    enum class Kind {
        Page,     // outside "datasnap": the fixed HTML page
        Call,     // /datasnap/rest/TSM/<method>[/<argument>...]
        BadPath,  // under "datasnap" but not a remote-method path
        BadVerb,  // a verb other than GET, POST, PUT, DELETE
    };
    Kind kind = Kind::Page;
    std::string class_name;              // "TSM" for every call this server serves
    std::string method;                  // with the verb's prefix applied
    std::vector<std::string> path_args;  // URL-decoded
    std::optional<std::string> session;  // from sid / SESSIONID in the query
    std::string message;                 // why, for BadPath
};

// Splits and decodes target ("/datasnap/rest/TSM/EchoString/abc/?sid=1") for verb.
RestTarget parse_rest_target(std::string_view verb, std::string_view target);

// "%XX" as bytes and "+" as a space; a malformed escape is kept as it stands.
std::string url_decode(std::string_view s);

// The session named by a Pragma header value ("dssession=1.2.3,dssessionexpires=..."), if any.
std::optional<std::string> session_from_pragma(std::string_view pragma);

}  // namespace quorvi::transport
