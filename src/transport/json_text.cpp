#include "json_text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "utf8.h"

namespace quorvi::transport {
namespace {

constexpr char kHex[] = "0123456789abcdef";

void append_u(std::string& out, unsigned unit) {
    out += "\\u";
    out += kHex[(unit >> 12) & 0xF];
    out += kHex[(unit >> 8) & 0xF];
    out += kHex[(unit >> 4) & 0xF];
    out += kHex[unit & 0xF];
}

}  // namespace

void append_json_string(std::string& out, std::string_view s) {
    out.reserve(out.size() + s.size() + 2);
    out += '"';
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            switch (c) {
                case '"':
                    out += "\\\"";
                    break;
                case '\\':
                    out += "\\\\";
                    break;
                case '\n':
                    out += "\\n";
                    break;
                case '\r':
                    out += "\\r";
                    break;
                case '\t':
                    out += "\\t";
                    break;
                case '\b':
                    out += "\\b";
                    break;
                case '\f':
                    out += "\\f";
                    break;
                default:
                    if (c < 0x20) {
                        append_u(out, c);
                    } else {
                        out += static_cast<char>(c);
                    }
            }
            ++i;
            continue;
        }
        char32_t cp = decode_utf8(s, i);
        if (cp >= 0x10000) {
            cp -= 0x10000;
            append_u(out, 0xD800 + static_cast<unsigned>(cp >> 10));
            append_u(out, 0xDC00 + static_cast<unsigned>(cp & 0x3FF));
        } else {
            append_u(out, static_cast<unsigned>(cp));
        }
    }
    out += '"';
}

void append_json_double(std::string& out, double v) {
    if (!std::isfinite(v)) {
        // JSON has no such numbers; a client reads null as no value.
        out += "null";
        return;
    }
    if (v == 0) {
        out += '0';
        return;
    }
    // Digits and exponent of the value rounded to 15 significant digits.
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.14e", v);
    std::string_view sv(buf);
    const bool negative = sv.front() == '-';
    if (negative) sv.remove_prefix(1);
    const auto e_pos = sv.find('e');
    const int exponent = std::atoi(std::string(sv.substr(e_pos + 1)).c_str());
    std::string digits;
    for (char c : sv.substr(0, e_pos)) {
        if (c != '.') digits += c;
    }
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

    if (negative) out += '-';
    if (exponent >= 15 || exponent < -5) {
        out += digits[0];
        if (digits.size() > 1) {
            out += '.';
            out.append(digits, 1);
        }
        out += 'E';
        out += std::to_string(exponent);
    } else if (exponent < 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-exponent - 1), '0');
        out += digits;
    } else {
        const auto int_len = static_cast<std::size_t>(exponent) + 1;
        if (digits.size() <= int_len) {
            out += digits;
            out.append(int_len - digits.size(), '0');
        } else {
            out.append(digits, 0, int_len);
            out += '.';
            out.append(digits, int_len);
        }
    }
}

}  // namespace quorvi::transport
