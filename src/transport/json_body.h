#pragma once

#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace quorvi::transport {

// Values nested deeper than this are refused: a dataset list needs a handful of levels.
inline constexpr int kMaxJsonBodyDepth = 64;

// Reads a request body as JSON, accepting and refusing exactly what nlohmann's own parser does
// (a leading byte order mark, strict numbers and UTF-8, a repeated key keeping its first place
// and its last value), with a value inside more than max_depth arrays or objects refused too.
// Long strings, such as a dataset's Base64 text, are copied in runs rather than byte by byte,
// and an object's keys are checked for repeats through a hash once it has many.
std::optional<nlohmann::ordered_json> read_json_body(std::string_view text,
                                                     int max_depth = kMaxJsonBodyDepth);

}  // namespace quorvi::transport
