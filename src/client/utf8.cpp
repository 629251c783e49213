/*
 * Checks byte strings for UTF-8 and counts their characters. The checker decodes one sequence at a
 * time and reports a bad one at its lead byte; the counter checks nothing, so its result is a
 * character count only for valid text.
 */
#include "client/utf8.h"

namespace quorvi::client {

std::size_t invalid_utf8_at(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b0 = static_cast<unsigned char>(s[i]);
        if (b0 < 0x80) {
            ++i;
            continue;
        }
        std::size_t n = 0;
        char32_t cp = 0, min = 0;
        // C0 and C1 could only start overlong forms of ASCII, so they fail here like a stray
        // continuation byte.
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            n = 1, cp = b0 & 0x1F, min = 0x80;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            n = 2, cp = b0 & 0x0F, min = 0x800;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            n = 3, cp = b0 & 0x07, min = 0x10000;
        } else {
            return i;
        }
        if (i + n >= s.size()) return i;
        for (std::size_t k = 1; k <= n; ++k) {
            const auto b = static_cast<unsigned char>(s[i + k]);
            if ((b & 0xC0) != 0x80) return i;
            cp = (cp << 6) | (b & 0x3F);
        }
        // Overlong forms, surrogates and code points past U+10FFFF.
        if (cp < min || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return i;
        i += n + 1;
    }
    return std::string_view::npos;
}

std::size_t display_width(std::string_view utf8) {
    std::size_t n = 0;
    for (const char c : utf8) {
        // Bytes 10xxxxxx continue a character, so the three bytes of a euro sign count once.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    }
    return n;
}

}  // namespace quorvi::client
