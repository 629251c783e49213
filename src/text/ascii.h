#pragma once

// Names and keywords compared without regard to case: ASCII letters only, so the result is
// the same in every locale and bytes beyond ASCII compare as they are.

#include <string>
#include <string_view>

namespace quorvi::text {

constexpr char lower_ascii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline std::string lower_ascii(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = lower_ascii(c);
    return r;
}

constexpr bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower_ascii(a[i]) != lower_ascii(b[i])) return false;
    }
    return true;
}

// Blanks as the C locale's isspace has them: space, tab, line feed, vertical tab, form feed and
// carriage return.
constexpr bool is_space(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// s without the blanks around it.
constexpr std::string_view trim_space(std::string_view s) {
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return s;
}

}  // namespace quorvi::text
