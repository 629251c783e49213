/*
 * Counts, checks and encodes UTF-8, passing over the leading ASCII run eight bytes at a time
 * before decoding the rest character by character.
 */
#include "text/utf8.h"

#include <cstdint>
#include <cstring>

namespace quorvi::text {

void append_utf8(std::string& out, char32_t cp) {
    char bytes[4];
    out.append(bytes, put_utf8(cp, bytes));
}

std::size_t ascii_prefix(std::string_view s) {
    std::size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) {
        std::uint64_t w;
        std::memcpy(&w, s.data() + i, 8);
        // A set top bit marks a non-ASCII byte; the loop below then finds its exact place, and
        // also covers a tail shorter than 8 bytes.
        if (w & 0x8080808080808080ull) break;
    }
    while (i < s.size() && static_cast<unsigned char>(s[i]) < 0x80) ++i;
    return i;
}

std::size_t invalid_utf8_at(std::string_view s) {
    std::size_t i = ascii_prefix(s);
    while (i < s.size()) {
        const std::size_t at = i;
        // A U+FFFD written in the text takes three bytes; a decoding failure takes one.
        if (decode_utf8(s, i) == replacement_character && i - at == 1) return at;
    }
    return std::string_view::npos;
}

std::size_t code_point_count(std::string_view utf8) {
    const std::size_t run = ascii_prefix(utf8);
    std::size_t n = run;
    for_each_code_point(utf8.substr(run), [&](char32_t) { ++n; });
    return n;
}

std::size_t utf16_length(std::string_view utf8) {
    const std::size_t run = ascii_prefix(utf8);
    std::size_t n = run;
    // Characters from U+10000 up take a surrogate pair: "a" followed by U+1F600 counts 3.
    for_each_code_point(utf8.substr(run), [&](char32_t c) { n += c >= 0x10000 ? 2 : 1; });
    return n;
}

}  // namespace quorvi::text
