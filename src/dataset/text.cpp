/*
 * Converts text between UTF-8 and two other encodings, Windows-1252 and UTF-16LE, in both
 * directions. Each direction has a pointer form that writes into room the caller has already
 * provided and returns the bytes written, and a string form that appends to what the string holds.
 * The string forms grow the target to the worst case, run the pointer form on the new tail, then
 * cut the string to the real length. The input view must therefore not point into the target
 * string, whose buffer may move when it grows.
 */
#include "dataset/text.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "text/utf8.h"

namespace quorvi::dataset::text {
namespace {

using quorvi::text::ascii_prefix;
using quorvi::text::decode_utf8;
using quorvi::text::for_each_code_point;
using quorvi::text::put_utf8;

// Windows-1252 0x80..0x9F; the five undefined bytes keep their C1 code points, as Windows
// itself converts them.
constexpr std::array<char16_t, 32> cp1252_high = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

char to_cp1252(char32_t c) {
    // Outside 0x80..0x9F the code page and Unicode agree, so the code point is the byte.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
    // The position in the table gives the byte: U+20AC is entry 0, so 0x80; U+0153 is entry 28, so
    // 0x9C. U+0080 has no entry and ends as '?'.
    for (std::size_t k = 0; k < cp1252_high.size(); ++k) {
        if (cp1252_high[k] == c) return static_cast<char>(0x80 + k);
    }
    return '?';
}

}  // namespace

// The pointer form does no bounds check; a code point takes one byte here, so room for the input's
// length is enough.
std::size_t utf8_to_cp1252(std::string_view utf8, char* out) {
    const std::size_t run = ascii_prefix(utf8);
    std::memcpy(out, utf8.data(), run);
    char* d = out + run;
    if (run < utf8.size()) {
        for_each_code_point(utf8.substr(run), [&](char32_t c) { *d++ = to_cp1252(c); });
    }
    return static_cast<std::size_t>(d - out);
}

void utf8_to_cp1252(std::string_view utf8, std::string& out) {
    const std::size_t old = out.size();
    out.resize(old + utf8.size());
    out.resize(old + utf8_to_cp1252(utf8, out.data() + old));
}

// UTF-8 of every byte 0x80..0xFF of the code page: length, then up to three bytes.
struct HighUtf8 {
    // Byte 0x80 (U+20AC) is stored as 3, E2, 82, AC; byte 0xE9 as 2, C3, A9, 0.
    char bytes[128][4];
};
constexpr HighUtf8 make_high_utf8() {
    HighUtf8 t{};
    for (unsigned b = 0x80; b < 0x100; ++b) {
        const char32_t c = b >= 0xA0 ? char32_t{b} : char32_t{cp1252_high[b - 0x80]};
        char utf8[4] = {};
        char* e = t.bytes[b - 0x80];
        e[0] = static_cast<char>(put_utf8(c, utf8) - utf8);
        for (int k = 0; k < 3; ++k) e[k + 1] = utf8[k];
    }
    return t;
}
constexpr HighUtf8 high_utf8 = make_high_utf8();

std::size_t cp1252_to_utf8(std::string_view bytes, char* out) {
    char* d = out;
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = s + bytes.size();
    while (s < end) {
        // Eight bytes at a time: copy them all, keep those before the first non-ASCII one
        // (the room holds three bytes per input byte, so the copy never overruns).
        while (end - s >= 8) {
            std::uint64_t w;
            std::memcpy(&w, s, 8);
            std::memcpy(d, s, 8);
            // Keeps the top bit of each byte, which is set exactly for the non-ASCII ones.
            const std::uint64_t high = w & 0x8080808080808080ull;
            if (high == 0) {
                s += 8;
                d += 8;
                continue;
            }
            // With three ASCII bytes before 0xE9 the lowest set bit is 31, and 31 / 8 = 3 bytes
            // are kept. A big-endian load would count from the wrong end.
            const auto k = static_cast<unsigned>(__builtin_ctzll(high)) / 8;  // little-endian
            s += k;
            d += k;
            break;
        }
        if (s == end) break;
        const unsigned char b = *s++;
        if (b < 0x80) {
            *d++ = static_cast<char>(b);
        } else {
            const char* e = high_utf8.bytes[b - 0x80];
            std::memcpy(d, e + 1, 3);  // the room holds three per byte
            // Advances by the true length only, so the next character overwrites any padding just
            // copied.
            d += e[0];
        }
    }
    return static_cast<std::size_t>(d - out);
}

void cp1252_to_utf8(std::string_view bytes, std::string& out) {
    const std::size_t old = out.size();
    out.resize(old + 3 * bytes.size());
    out.resize(old + cp1252_to_utf8(bytes, out.data() + old));
}

std::size_t utf8_to_utf16le(std::string_view utf8, char* out) {
    char* d = out;
    std::size_t i = 0;
    // ASCII runs widen without decoding.
    while (i < utf8.size()) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        if (b < 0x80) {
            d[0] = static_cast<char>(b);
            d[1] = 0;
            d += 2;
            ++i;
            continue;
        }
        // Moves i past the sequence it decodes, which is what lets the loop progress.
        char32_t c = decode_utf8(utf8, i);
        auto unit = [&](char32_t u) {
            d[0] = static_cast<char>(u & 0xFF);
            d[1] = static_cast<char>(u >> 8);
            d += 2;
        };
        if (c < 0x10000) {
            unit(c);
        } else {
            c -= 0x10000;
            // U+1F600 leaves 0xF600, giving units D83D and DE00, stored as 3D D8 00 DE.
            unit(0xD800 + (c >> 10));
            unit(0xDC00 + (c & 0x3FF));
        }
    }
    return static_cast<std::size_t>(d - out);
}

void utf8_to_utf16le(std::string_view utf8, std::string& out) {
    const std::size_t old = out.size();
    // Two bytes per input byte is reached by ASCII; a four-byte sequence needs only four, for its
    // surrogate pair.
    out.resize(old + 2 * utf8.size());
    out.resize(old + utf8_to_utf16le(utf8, out.data() + old));
}

std::size_t utf16le_to_utf8(std::string_view bytes, char* out) {
    // An odd last byte is dropped by the division.
    const std::size_t n = bytes.size() / 2;
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    auto unit = [&](std::size_t k) {
        return static_cast<char16_t>(b[2 * k] | (b[2 * k + 1] << 8));
    };
    char* d = out;
    std::size_t k = 0;
    while (k < n) {
        const char16_t u = unit(k++);
        if (u < 0x80) {
            *d++ = static_cast<char>(u);
        } else if (u >= 0xD800 && u <= 0xDBFF && k < n && unit(k) >= 0xDC00 && unit(k) <= 0xDFFF) {
            // Joins a high and a low surrogate: D83D and DE00 give 0x10000 + 0xF400 + 0x200 =
            // U+1F600. The k < n test before it keeps the look-ahead inside the input.
            d = put_utf8(0x10000 + ((char32_t{u} - 0xD800) << 10) + (unit(k++) - 0xDC00), d);
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            // A surrogate without its partner becomes U+FFFD; only that unit is consumed, so the
            // next one is still read normally.
            d = put_utf8(0xFFFD, d);
        } else {
            d = put_utf8(u, d);
        }
    }
    return static_cast<std::size_t>(d - out);
}

void utf16le_to_utf8(std::string_view bytes, std::string& out) {
    const std::size_t old = out.size();
    // A unit yields at most three UTF-8 bytes, and a pair four for its two units.
    out.resize(old + bytes.size() / 2 * 3 + 3);
    out.resize(old + utf16le_to_utf8(bytes, out.data() + old));
}

}  // namespace quorvi::dataset::text
