/*
 * Turns text into dates, times, Booleans and numbers and back. Each parser either takes the whole
 * text or returns nullopt, so a caller can try one after another on the same text. The date and
 * time parsers check the layout first, read fixed-width fields with digits, then leave the ranges
 * to dataset::is_valid; the date-time forms are built from the date and time ones. The functions
 * share no state.
 */
#include "client/value_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "text/ascii.h"

namespace quorvi::client {
namespace {

// Reads exactly n digits and refuses signs and blanks. Callers ask for four at most, so v cannot
// overflow.
std::optional<unsigned> digits(std::string_view s, std::size_t n) {
    if (s.size() != n) return std::nullopt;
    unsigned v = 0;
    for (const char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + static_cast<unsigned>(c - '0');
    }
    return v;
}

std::string two(unsigned v) {
    char b[8];
    std::snprintf(b, sizeof b, "%02u", v % 100);
    return b;
}

}  // namespace

std::optional<dataset::Date> parse_date(std::string_view s) {
    if (s.size() != 10 || s[4] != '-' || s[7] != '-') return std::nullopt;
    const auto y = digits(s.substr(0, 4), 4), m = digits(s.substr(5, 2), 2),
               d = digits(s.substr(8, 2), 2);
    if (!y || !m || !d) return std::nullopt;
    const dataset::Date date{static_cast<int>(*y), *m, *d};
    if (!dataset::is_valid(date)) return std::nullopt;
    return date;
}

std::optional<dataset::TimeOfDay> parse_time(std::string_view s) {
    if (s.size() < 8 || s[2] != ':' || s[5] != ':') return std::nullopt;
    const auto h = digits(s.substr(0, 2), 2), n = digits(s.substr(3, 2), 2),
               sec = digits(s.substr(6, 2), 2);
    if (!h || !n || !sec) return std::nullopt;
    unsigned ms = 0;
    if (s.size() > 8) {
        const std::string_view frac = s.substr(9);
        if (s[8] != '.' || frac.empty() || frac.size() > 3) return std::nullopt;
        const auto f = digits(frac, frac.size());
        if (!f) return std::nullopt;
        // The digits are a fraction, not a count: ".5" gives 5 * 100 = 500 ms, ".05" gives 5 * 10
        // = 50 ms.
        ms = *f * (frac.size() == 1 ? 100 : frac.size() == 2 ? 10 : 1);
    }
    const dataset::TimeOfDay t{*h, *n, *sec, ms};
    if (!dataset::is_valid(t)) return std::nullopt;
    return t;
}

std::optional<dataset::DateTime> parse_date_time(std::string_view s) {
    // substr clamps the length, so a short text reaches parse_date whole and fails there. Past
    // this point s has at least 10 characters, which makes s[10] readable once size 10 is ruled
    // out.
    const auto d = parse_date(s.substr(0, 10));
    if (!d) return std::nullopt;
    if (s.size() == 10) return dataset::DateTime{*d, {}};
    if (s[10] != ' ' && s[10] != 'T') return std::nullopt;
    const auto t = parse_time(s.substr(11));
    if (!t) return std::nullopt;
    return dataset::DateTime{*d, *t};
}

std::string date_text(const dataset::Date& d) {
    char b[32];
    std::snprintf(b, sizeof b, "%04d-%02u-%02u", d.year, d.month % 100, d.day % 100);
    return b;
}

std::string time_text(const dataset::TimeOfDay& t) {
    std::string s = two(t.hour) + ":" + two(t.minute) + ":" + two(t.second);
    if (t.millisecond != 0) {
        char b[8];
        std::snprintf(b, sizeof b, ".%03u", t.millisecond % 1000);
        s += b;
    }
    return s;
}

std::string date_time_text(const dataset::DateTime& dt) {
    return date_text(dt.date) + " " + time_text(dt.time);
}

std::optional<bool> parse_bool(std::string_view s) {
    if (text::iequals(s, "true") || s == "1") return true;
    if (text::iequals(s, "false") || s == "0") return false;
    return std::nullopt;
}

bool is_plain_integer(std::string_view s) {
    if (s.starts_with("-")) s.remove_prefix(1);
    // Eighteen digits always fit a signed 64-bit integer, whose largest value has nineteen.
    if (s.empty() || s.size() > 18 || (s.size() > 1 && s[0] == '0')) return false;
    for (const char c : s) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

bool is_plain_decimal(std::string_view s) {
    const auto dot = s.find('.');
    if (dot == std::string_view::npos) return is_plain_integer(s);
    // The 18-digit limit binds the whole part alone; the fraction may have any length.
    const std::string_view whole = s.substr(0, dot), frac = s.substr(dot + 1);
    if (whole.empty() || whole == "-" || frac.empty()) return false;
    if (!is_plain_integer(whole) && whole != "-0") return false;
    for (const char c : frac) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

std::optional<double> parse_double(std::string_view s) {
    if (s.empty() || s.size() > 400) return std::nullopt;
    // from_chars would also read "inf" and "nan"; this filter keeps such words out.
    for (const char c : s) {
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E'))
            return std::nullopt;
    }
    // from_chars takes a leading minus but no plus.
    if (s.front() == '+') s.remove_prefix(1);
    double v = 0;
    const char* end = s.data() + s.size();
    auto [p, ec] = std::from_chars(s.data(), end, v);
    // A parse that stops early, as "1.2.3" does after "1.2", leaves p short of end and is refused.
    if (ec != std::errc{} || p != end || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::string double_text(double v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "INF" : "-INF";
    char b[64];
    auto [end, ec] = std::to_chars(b, b + sizeof b, v);
    return std::string(b, static_cast<std::size_t>(end - b));
}

}  // namespace quorvi::client
