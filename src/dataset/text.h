#pragma once

// Text conversions between our internal UTF-8 and the stream's two text encodings:
// Windows-1252 (Ansi columns) and UTF-16LE (wide columns and every name in the stream).

#include <cstddef>
#include <string>
#include <string_view>

namespace quorvi::dataset::text {

bool is_ascii(std::string_view s);

// A character outside Windows-1252, or a byte that is not valid UTF-8, becomes '?'.
void utf8_to_cp1252(std::string_view utf8, std::string& out);
// Lossless: the five bytes Windows-1252 leaves undefined map to U+0081, U+008D, ...
void cp1252_to_utf8(std::string_view bytes, std::string& out);

// Invalid UTF-8 becomes U+FFFD.
void utf8_to_utf16le(std::string_view utf8, std::string& out);

// The same conversions into a buffer large enough: utf8.size() bytes for Windows-1252,
// 2 * utf8.size() for UTF-16, 3 * bytes.size() for UTF-8 from Windows-1252, and
// 3 * bytes.size() / 2 + 3 for UTF-8 from UTF-16. They return the number of bytes written.
std::size_t utf8_to_cp1252(std::string_view utf8, char* out);
std::size_t utf8_to_utf16le(std::string_view utf8, char* out);
std::size_t cp1252_to_utf8(std::string_view bytes, char* out);
std::size_t utf16le_to_utf8(std::string_view bytes, char* out);
// An unpaired surrogate becomes U+FFFD; an odd byte count ignores the last byte (callers
// check the length first).
void utf16le_to_utf8(std::string_view bytes, std::string& out);

// Number of UTF-16 code units of a UTF-8 text (invalid bytes count as one U+FFFD each).
std::size_t utf16_length(std::string_view utf8);

// Calls f(code_point) for each character; invalid UTF-8 yields U+FFFD for one byte.
template <class F>
void for_each_code_point(std::string_view s, F&& f);

// Implementation -----------------------------------------------------------------------

namespace detail {
// Decodes one character at s[i]; advances i. Returns U+FFFD for invalid input.
inline char32_t next_code_point(std::string_view s, std::size_t& i) {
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
        char32_t c = (static_cast<char32_t>(b0 & 0x1F) << 6) | at(1);
        i += 2;
        return c;
    }
    if (b0 >= 0xE0 && b0 <= 0xEF && cont(1) && cont(2)) {
        char32_t c = (static_cast<char32_t>(b0 & 0x0F) << 12) | (at(1) << 6) | at(2);
        if (c >= 0x800 && (c < 0xD800 || c > 0xDFFF)) {
            i += 3;
            return c;
        }
    } else if (b0 >= 0xF0 && b0 <= 0xF4 && cont(1) && cont(2) && cont(3)) {
        char32_t c =
            (static_cast<char32_t>(b0 & 0x07) << 18) | (at(1) << 12) | (at(2) << 6) | at(3);
        if (c >= 0x10000 && c <= 0x10FFFF) {
            i += 4;
            return c;
        }
    }
    ++i;
    return 0xFFFD;
}
}  // namespace detail

template <class F>
void for_each_code_point(std::string_view s, F&& f) {
    std::size_t i = 0;
    while (i < s.size()) f(detail::next_code_point(s, i));
}

}  // namespace quorvi::dataset::text
