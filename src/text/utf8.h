#pragma once

// Walking UTF-8 text: decoding, validating, counting and encoding characters. The server, the
// dataset codecs and the command-line client all read UTF-8 through these, so an invalid byte
// means the same everywhere: it is one U+FFFD, and the walk goes on at the next byte.

#include <cstddef>
#include <string>
#include <string_view>

namespace quorvi::text {

inline constexpr char32_t replacement_character = 0xFFFD;

// Decodes the character at s[i] (i < s.size()) and advances i past it. A byte that does not
// begin a well-formed sequence (cut short, overlong, a surrogate, beyond U+10FFFF) yields
// U+FFFD and advances i by one byte.
inline char32_t decode_utf8(std::string_view s, std::size_t& i);

// Calls f(code_point) for each character, as decode_utf8 reads them.
template <class F>
void for_each_code_point(std::string_view s, F&& f);

// Writes cp (at most U+10FFFF) as UTF-8 at d, which has room for four bytes; returns the end.
constexpr char* put_utf8(char32_t cp, char* d);
void append_utf8(std::string& out, char32_t cp);

// Length of the leading run of ASCII bytes.
std::size_t ascii_prefix(std::string_view s);
inline bool is_ascii(std::string_view s) {
    return ascii_prefix(s) == s.size();
}

// Position of the first byte that does not begin a well-formed sequence, or npos.
std::size_t invalid_utf8_at(std::string_view s);
inline bool is_valid_utf8(std::string_view s) {
    return invalid_utf8_at(s) == std::string_view::npos;
}

// Characters of a text; an invalid byte counts as one.
std::size_t code_point_count(std::string_view utf8);
// UTF-16 code units of a text; an invalid byte counts as one (its U+FFFD).
std::size_t utf16_length(std::string_view utf8);

// Implementation -----------------------------------------------------------------------

inline char32_t decode_utf8(std::string_view s, std::size_t& i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    auto cont = [&](std::size_t k) {
        return i + k < s.size() && (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
    };
    auto at = [&](std::size_t k) { return static_cast<char32_t>(s[i + k] & 0x3F); };
    if (b0 >= 0xC2 && b0 <= 0xDF && cont(1)) {
        const char32_t c = (static_cast<char32_t>(b0 & 0x1F) << 6) | at(1);
        i += 2;
        return c;
    }
    if (b0 >= 0xE0 && b0 <= 0xEF && cont(1) && cont(2)) {
        const char32_t c = (static_cast<char32_t>(b0 & 0x0F) << 12) | (at(1) << 6) | at(2);
        if (c >= 0x800 && (c < 0xD800 || c > 0xDFFF)) {
            i += 3;
            return c;
        }
    } else if (b0 >= 0xF0 && b0 <= 0xF4 && cont(1) && cont(2) && cont(3)) {
        const char32_t c =
            (static_cast<char32_t>(b0 & 0x07) << 18) | (at(1) << 12) | (at(2) << 6) | at(3);
        if (c >= 0x10000 && c <= 0x10FFFF) {
            i += 4;
            return c;
        }
    }
    ++i;
    return replacement_character;
}

template <class F>
void for_each_code_point(std::string_view s, F&& f) {
    std::size_t i = 0;
    while (i < s.size()) f(decode_utf8(s, i));
}

constexpr char* put_utf8(char32_t cp, char* d) {
    if (cp < 0x80) {
        *d++ = static_cast<char>(cp);
    } else if (cp < 0x800) {
        *d++ = static_cast<char>(0xC0 | (cp >> 6));
        *d++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *d++ = static_cast<char>(0xE0 | (cp >> 12));
        *d++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *d++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        *d++ = static_cast<char>(0xF0 | (cp >> 18));
        *d++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        *d++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *d++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
    return d;
}

}  // namespace quorvi::text
