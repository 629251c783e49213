/*
 * Writes a double as JSON text: values without usable digits are settled first, snprintf rounds
 * the rest, and those digits are laid out again by their exponent in plain or E form.
 */
#include "transport/json_text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace quorvi::transport {
void append_json_double(std::string& out, double v) {
    if (!std::isfinite(v)) {
        // JSON has no such numbers; a client reads null as no value.
        out += "null";
        return;
    }
    // Negative zero compares equal to 0 too, so it loses its sign here.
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
    // Read from the rounded text, so a carry counts: 999999999999999.9 becomes
    // 1.00000000000000e+15 and is written 1E15.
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
        // 0.00012 has exponent -4 and digits 12, so three zeros go before them.
        out.append(static_cast<std::size_t>(-exponent - 1), '0');
        out += digits;
    } else {
        const auto int_len = static_cast<std::size_t>(exponent) + 1;
        if (digits.size() <= int_len) {
            out += digits;
            // 1500 has digits 15 and exponent 3: two zeros fill the four places.
            out.append(int_len - digits.size(), '0');
        } else {
            out.append(digits, 0, int_len);
            out += '.';
            out.append(digits, int_len);
        }
    }
}

}  // namespace quorvi::transport
