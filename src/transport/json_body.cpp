/*
 * Parses a JSON text into an nlohmann::ordered_json value in a single forward pass, or reports
 * failure without saying where. One cursor moves through the text: a value is chosen by its first
 * byte, and arrays and objects call back into the same step for what they hold, one level deeper
 * each time. The first false ends the whole parse, so a half-filled result can exist inside but is
 * dropped at the entry point. Strings take the fast path of copying whole runs of ordinary bytes,
 * and stop only for escapes, multi-byte characters and the closing quote.
 */
#include "transport/json_body.h"

#include <locale.h>
#include <stdlib.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>

namespace quorvi::transport {
namespace {

using Json = nlohmann::ordered_json;

// Bytes a string takes as they stand: printable ASCII other than the quote and the backslash.
constexpr std::array<bool, 256> kPlain = [] {
    // Everything starts false, so control bytes and all bytes from 0x80 up leave the fast path.
    // 0x7F counts as plain, since JSON bars only the controls below 0x20.
    std::array<bool, 256> t{};
    for (std::size_t c = 0x20; c < 0x80; ++c) t[c] = c != '"' && c != '\\';
    return t;
}();

// Whether eight bytes are all plain, found without looking at them one by one: no high bit, no
// byte below 0x20, no quote, no backslash.
bool all_plain(std::uint64_t x) {
    constexpr std::uint64_t ones = 0x0101010101010101, highs = 0x8080808080808080;
    // A zero byte borrows and gets its high bit set: 0x00 - 0x01 = 0xFF. The borrow may wrongly
    // flag a byte above it, but only when a real zero exists, so the answer for the whole word is
    // still right. XOR with a repeated character turns each match into such a zero.
    const auto any_zero = [](std::uint64_t v) { return (v - ones) & ~v & highs; };
    const std::uint64_t below_space = (x - ones * 0x20) & ~x & highs;
    return ((x & highs) | below_space | any_zero(x ^ (ones * '"')) | any_zero(x ^ (ones * '\\'))) ==
           0;
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Expects a code point up to 0x10FFFF that is not a surrogate; escape() ensures both. Example:
// 0x20AC takes the three-byte branch and gives E2 82 AC.
void append_utf8(std::string& s, std::uint32_t cp) {
    if (cp < 0x80) {
        s += static_cast<char>(cp);
    } else if (cp < 0x800) {
        s += static_cast<char>(0xC0 | (cp >> 6));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        s += static_cast<char>(0xE0 | (cp >> 12));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (cp >> 18));
        s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Decimal points and exponents as JSON writes them, whatever the process's locale.
locale_t c_locale() {
    // Created once, on the first call, and kept for the life of the process, so callers must not
    // free it.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

// An object's keys are compared one by one while few; past this many, through a hash.
constexpr std::size_t kKeysScanned = 16;

// Holds pointers into the caller's text, which must outlive it. Each method that reads a token
// starts with the cursor on its first byte and, on success, leaves it just past the last; after a
// failure the cursor has no useful position.
class Reader {
  public:
    Reader(std::string_view text, int max_depth)
        : p_(text.data()), end_(text.data() + text.size()), max_depth_(max_depth) {}

    bool document(Json& out) {
        if (end_ - p_ >= 3 && std::memcmp(p_, "\xEF\xBB\xBF", 3) == 0) p_ += 3;
        skip_blanks();
        if (!value(out, 0)) return false;
        skip_blanks();
        // nlohmann's reader takes a NUL byte between tokens for the end of the text.
        return p_ == end_ || *p_ == '\0';
    }

  private:
    void skip_blanks() {
        while (p_ < end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r')) ++p_;
    }

    bool at(char c) const { return p_ < end_ && *p_ == c; }

    // depth: the arrays and objects around this value.
    bool value(Json& out, int depth) {
        // The depth limit also bounds the recursion, and so the stack. With max_depth 1, [1] and
        // [[]] pass but [[1]] fails, as the inner 1 sits at depth 2. An empty text fails here too.
        if (depth > max_depth_ || p_ == end_) return false;
        switch (*p_) {
            case '{':
                return object(out, depth);
            case '[':
                return array(out, depth);
            case '"': {
                std::string s;
                if (!string(s)) return false;
                out = std::move(s);
                return true;
            }
            case 't':
                return literal("true", Json(true), out);
            case 'f':
                return literal("false", Json(false), out);
            case 'n':
                return literal("null", Json(nullptr), out);
            default:
                return number(out);
        }
    }

    // Matches only the word itself. In "truex" the word is accepted, and the caller then fails on
    // the x.
    bool literal(std::string_view word, Json v, Json& out) {
        if (static_cast<std::size_t>(end_ - p_) < word.size() ||
            std::string_view(p_, word.size()) != word)
            return false;
        p_ += word.size();
        out = std::move(v);
        return true;
    }

    bool array(Json& out, int depth) {
        ++p_;
        out = Json::array();
        auto& items = out.get_ref<Json::array_t&>();
        skip_blanks();
        if (at(']')) {
            ++p_;
            return true;
        }
        while (true) {
            // The new element is filled in place; the reference stays good because nested calls
            // write only inside that element and never grow this array.
            if (!value(items.emplace_back(), depth + 1)) return false;
            skip_blanks();
            if (at(']')) {
                ++p_;
                return true;
            }
            if (!at(',')) return false;
            ++p_;
            // A value must follow the comma: in [1,] the next byte is ], which number() refuses.
            skip_blanks();
        }
    }

    bool object(Json& out, int depth) {
        ++p_;
        out = Json::object();
        auto& members = out.get_ref<Json::object_t&>();
        std::unordered_map<std::string, std::size_t> places;  // once there are many keys
        skip_blanks();
        if (at('}')) {
            ++p_;
            return true;
        }
        while (true) {
            // Refuses a member that would lie too deep before its key is read; an empty object at
            // the limit has already been accepted above.
            if (!at('"') || depth + 1 > max_depth_) return false;
            std::string key;
            if (!string(key)) return false;
            skip_blanks();
            if (!at(':')) return false;
            ++p_;
            skip_blanks();
            Json v;
            if (!value(v, depth + 1)) return false;
            put(members, places, std::move(key), std::move(v));
            skip_blanks();
            if (at('}')) {
                ++p_;
                return true;
            }
            if (!at(',')) return false;
            ++p_;
            skip_blanks();
        }
    }

    // A repeated key keeps its first place and takes the last value.
    static void put(Json::object_t& members, std::unordered_map<std::string, std::size_t>& places,
                    std::string key, Json v) {
        if (members.size() < kKeysScanned) {
            for (auto& m : members) {
                if (m.first == key) {
                    m.second = std::move(v);
                    return;
                }
            }
        } else {
            // An empty map means it has not been built yet, since at least kKeysScanned members
            // exist by now. From then on it must gain an entry for each new member.
            if (places.empty()) {
                std::size_t i = 0;
                for (const auto& m : members) places.emplace(m.first, i++);
            }
            // The key is copied because the original is moved into members below. The size before
            // that append is the index the member will get: the 17th distinct key is stored with
            // 16. Indexes stay valid when members grows, where pointers would not.
            const auto [it, added] = places.emplace(key, members.size());
            if (!added) {
                std::next(members.begin(), static_cast<std::ptrdiff_t>(it->second))->second =
                    std::move(v);
                return;
            }
        }
        // Appending does no key search of its own, so uniqueness rests on the checks above.
        members.emplace_back(std::move(key), std::move(v));
    }

    bool string(std::string& s) {
        ++p_;
        while (true) {
            const char* run = p_;
            // Stops at the first block holding a special byte, or with fewer than eight bytes
            // left; the byte loop after it finds the exact place. The copy through memcpy allows
            // any alignment.
            for (std::uint64_t x; end_ - p_ >= 8; p_ += 8) {
                std::memcpy(&x, p_, 8);
                if (!all_plain(x)) break;
            }
            while (p_ < end_ && kPlain[static_cast<unsigned char>(*p_)]) ++p_;
            s.append(run, static_cast<std::size_t>(p_ - run));
            if (p_ == end_) return false;
            const auto c = static_cast<unsigned char>(*p_);
            if (c == '"') {
                ++p_;
                return true;
            }
            // The byte here is a backslash, a raw control byte, which JSON forbids in strings, or
            // the start of a multi-byte character.
            if (c == '\\') {
                if (!escape(s)) return false;
            } else if (c < 0x20 || !utf8_sequence(s)) {
                return false;
            }
        }
    }

    bool escape(std::string& s) {
        ++p_;
        if (p_ == end_) return false;
        switch (*p_++) {
            case '"':
                s += '"';
                return true;
            case '\\':
                s += '\\';
                return true;
            case '/':
                s += '/';
                return true;
            case 'b':
                s += '\b';
                return true;
            case 'f':
                s += '\f';
                return true;
            case 'n':
                s += '\n';
                return true;
            case 'r':
                s += '\r';
                return true;
            case 't':
                s += '\t';
                return true;
            case 'u':
                break;
            default:
                return false;
        }
        int cp = hex4();
        // A low surrogate may not come first, and a high one must be followed at once by an
        // escaped low one.
        if (cp < 0 || (cp >= 0xDC00 && cp <= 0xDFFF)) return false;
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return false;
            p_ += 2;
            const int low = hex4();
            // The -1 of a failed hex4() is below 0xDC00, so it is refused here as well.
            if (low < 0xDC00 || low > 0xDFFF) return false;
            // Each half carries ten bits: D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        }
        append_utf8(s, static_cast<std::uint32_t>(cp));
        return true;
    }

    // Reads exactly four digits, giving 0 to 0xFFFF, or -1 for a short or bad group. Example: 00e9
    // gives 14 * 16 + 9 = 233.
    int hex4() {
        if (end_ - p_ < 4) return -1;
        int v = 0;
        for (int i = 0; i < 4; ++i) {
            const int d = hex_digit(*p_++);
            if (d < 0) return -1;
            v = v * 16 + d;
        }
        return v;
    }

    // One well-formed UTF-8 character of two to four bytes: no overlong form, no surrogate,
    // nothing past U+10FFFF.
    bool utf8_sequence(std::string& s) {
        const auto b = [&](std::ptrdiff_t i) { return static_cast<unsigned char>(p_[i]); };
        const unsigned char lead = b(0);
        std::ptrdiff_t n;
        // The narrowed bounds do the strict part: E0 9F BF would be an overlong 0x7FF, ED A0 80
        // the surrogate 0xD800, and F4 90 80 80 would be 0x110000. Leads C0 and C1 could only
        // begin overlong forms.
        unsigned char low = 0x80, high = 0xBF;  // the bounds of the second byte
        if (lead >= 0xC2 && lead <= 0xDF) {
            n = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            n = 3;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            n = 4;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            return false;
        }
        // The length test must come first, as b(1) and the loop below read ahead of the cursor
        // without checking the end.
        if (end_ - p_ < n || b(1) < low || b(1) > high) return false;
        for (std::ptrdiff_t i = 2; i < n; ++i) {
            if (b(i) < 0x80 || b(i) > 0xBF) return false;
        }
        s.append(p_, static_cast<std::size_t>(n));
        p_ += n;
        return true;
    }

    bool number(Json& out) {
        const char* start = p_;
        if (at('-')) ++p_;
        // Nothing may follow a leading zero but a fraction or exponent: 01 is read as 0, and the
        // caller then fails on the 1.
        if (at('0')) {
            ++p_;
        } else if (p_ < end_ && *p_ >= '1' && *p_ <= '9') {
            while (p_ < end_ && is_digit(*p_)) ++p_;
        } else {
            return false;
        }
        bool integral = true;
        if (at('.')) {
            integral = false;
            ++p_;
            if (p_ == end_ || !is_digit(*p_)) return false;
            while (p_ < end_ && is_digit(*p_)) ++p_;
        }
        if (at('e') || at('E')) {
            integral = false;
            ++p_;
            if (at('+') || at('-')) ++p_;
            if (p_ == end_ || !is_digit(*p_)) return false;
            while (p_ < end_ && is_digit(*p_)) ++p_;
        }
        // An integer too large for 64 bits is read as a double, as nlohmann reads it.
        if (integral) {
            // Negative integers are stored signed and all others unsigned, so 18446744073709551615
            // stays exact while one more falls through to the double below.
            if (*start == '-') {
                std::int64_t v = 0;
                if (std::from_chars(start, p_, v).ec == std::errc{}) {
                    out = v;
                    return true;
                }
            } else {
                std::uint64_t v = 0;
                if (std::from_chars(start, p_, v).ec == std::errc{}) {
                    out = v;
                    return true;
                }
            }
        }
        // strtod_l needs a terminating NUL, which a view into the text does not promise, hence the
        // copy.
        const std::string token(start, p_);
        const double d = strtod_l(token.c_str(), nullptr, c_locale());
        // A number beyond the range of a double, such as 1e999, fails the whole text instead of
        // becoming infinity.
        if (!std::isfinite(d)) return false;
        out = d;
        return true;
    }

    // Next unread byte; it never passes end_, which is one past the text and must not be read.
    const char* p_;
    const char* end_;
    const int max_depth_;
};

}  // namespace

// The text "null" gives an optional that holds a JSON null, which is distinct from the empty
// optional of a failed parse.
std::optional<nlohmann::ordered_json> read_json_body(std::string_view text, int max_depth) {
    Json out;
    if (!Reader(text, max_depth).document(out)) return std::nullopt;
    return out;
}

}  // namespace quorvi::transport
