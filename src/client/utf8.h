#pragma once

#include <cstddef>
#include <string_view>

namespace quorvi::client {

// Position of the first byte that is not part of valid UTF-8, or npos.
std::size_t invalid_utf8_at(std::string_view s);
inline bool is_valid_utf8(std::string_view s) {
    return invalid_utf8_at(s) == std::string_view::npos;
}

// Columns a text takes in a terminal, counted as one per character.
std::size_t display_width(std::string_view utf8);

}  // namespace quorvi::client
