#include "module/db/value.h"

#include <charconv>
#include <cstdio>
#include <limits>
#include <ostream>

namespace quorvi::db {
namespace {

bool leap(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// `month` must be 1 to 12, since it indexes the table directly; is_valid tests the range before it
// calls this.
unsigned days_in_month(int year, unsigned month) {
    static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && leap(year) ? 29 : kDays[month - 1];
}

// Gives the shortest form of the fraction: 120000 becomes ".12" and 500 becomes ".0005". Zero
// leaves first, so the loop that strips zeros meets a non-zero digit before it could reach the
// point.
std::string fraction(unsigned microsecond) {
    if (microsecond == 0) return {};
    char buf[16];
    std::snprintf(buf, sizeof buf, ".%06u", microsecond);
    std::string s = buf;
    while (s.back() == '0') s.pop_back();
    return s;
}

// Reads between min_digits and max_digits decimal digits at pos.
bool read_number(std::string_view text, std::size_t& pos, std::size_t min_digits,
                 std::size_t max_digits, unsigned& out) {
    // On failure `pos` may already stand past some digits while `out` is untouched, so callers
    // pass a cursor they can throw away. They ask for six digits at most, which keeps `v` far from
    // overflow.
    std::size_t start = pos;
    unsigned v = 0;
    while (pos < text.size() && pos - start < max_digits && text[pos] >= '0' && text[pos] <= '9') {
        v = v * 10 + static_cast<unsigned>(text[pos] - '0');
        ++pos;
    }
    if (pos - start < min_digits) return false;
    out = v;
    return true;
}

bool expect(std::string_view text, std::size_t& pos, char c) {
    if (pos >= text.size() || text[pos] != c) return false;
    ++pos;
    return true;
}

// The first four characters decide the form: four digits and a dash commit to year-month-day, with
// no second try. "05/03/2024" fails that test after two digits and is read again as day, month,
// year, giving 5 March 2024.
std::optional<Date> read_date(std::string_view text, std::size_t& pos) {
    unsigned a = 0, b = 0, c = 0;
    std::size_t p = pos;
    Date d;
    if (read_number(text, p, 4, 4, a) && expect(text, p, '-')) {
        if (!read_number(text, p, 1, 2, b) || !expect(text, p, '-') ||
            !read_number(text, p, 1, 2, c))
            return std::nullopt;
        d = Date{static_cast<int>(a), b, c};
    } else {
        // The failed year attempt may have moved `p` past the leading digits, so the second form
        // has to start again from `pos`.
        p = pos;
        if (!read_number(text, p, 1, 2, a) || !expect(text, p, '/') ||
            !read_number(text, p, 1, 2, b) || !expect(text, p, '/') ||
            !read_number(text, p, 4, 4, c))
            return std::nullopt;
        d = Date{static_cast<int>(c), b, a};
    }
    // The digits alone would let 31/02/2024 through; the calendar check refuses it before the
    // caller's cursor moves.
    if (!is_valid(d)) return std::nullopt;
    pos = p;
    return d;
}

// `max_hour` separates the two uses: 23 for the clock part of a date-time, 838 for a TIME
// interval. Seconds are optional, and a fraction is read only after seconds.
std::optional<Time> read_time(std::string_view text, std::size_t& pos, unsigned max_hour) {
    Time t;
    std::size_t p = pos;
    if (!read_number(text, p, 1, 3, t.hour) || !expect(text, p, ':') ||
        !read_number(text, p, 2, 2, t.minute))
        return std::nullopt;
    if (p < text.size() && text[p] == ':') {
        ++p;
        if (!read_number(text, p, 2, 2, t.second)) return std::nullopt;
        if (p < text.size() && (text[p] == '.' || text[p] == ',')) {
            ++p;
            std::size_t start = p;
            unsigned frac = 0;
            if (!read_number(text, p, 1, 6, frac)) return std::nullopt;
            // Scales the digits read to microseconds: ".5" reads 5 from one digit and is
            // multiplied by ten five times, giving 500000, while ".000005" already has six digits
            // and stays 5.
            for (std::size_t n = p - start; n < 6; ++n) frac *= 10;
            t.microsecond = frac;
        }
    }
    if (t.hour > max_hour || t.minute > 59 || t.second > 59) return std::nullopt;
    pos = p;
    return t;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

}  // namespace

const char* kind_name(Value::Kind kind) noexcept {
    switch (kind) {
        case Value::Kind::Null:
            return "null";
        case Value::Kind::Int:
            return "integer";
        case Value::Kind::Double:
            return "floating-point";
        case Value::Kind::Decimal:
            return "decimal";
        case Value::Kind::Text:
            return "text";
        case Value::Kind::Bytes:
            return "binary";
        case Value::Kind::Date:
            return "date";
        case Value::Kind::DateTime:
            return "date-time";
        case Value::Kind::Time:
            return "time";
        case Value::Kind::Bool:
            return "boolean";
    }
    return "?";
}

// The month range is tested before the day, because days_in_month may only be called with a month
// from 1 to 12.
bool is_valid(const Date& d) noexcept {
    return d.year >= 1 && d.year <= 9999 && d.month >= 1 && d.month <= 12 && d.day >= 1 &&
           d.day <= days_in_month(d.year, d.month);
}

std::string to_string(const Date& d) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", d.year, d.month, d.day);
    return buf;
}

// The width of two is a minimum, so an interval of 838 hours prints all its digits.
std::string to_string(const Time& t) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%s%02u:%02u:%02u", t.negative ? "-" : "", t.hour, t.minute,
                  t.second);
    return buf + fraction(t.microsecond);
}

std::string to_string(const DateTime& dt) {
    char buf[32];
    std::snprintf(buf, sizeof buf, " %02u:%02u:%02u", dt.hour, dt.minute, dt.second);
    return to_string(dt.date) + buf + fraction(dt.microsecond);
}

// The sign is written apart from the digits because the whole part can be zero: -5000 has to give
// "-0.5000", which "0" alone would lose. The fraction is padded on the left, so 5 gives "0.0005".
Decimal Decimal::from_scaled(std::int64_t ten_thousandths) {
    // Negating in unsigned arithmetic keeps the smallest 64-bit integer valid; negating it as
    // signed would overflow.
    const std::uint64_t mag = ten_thousandths < 0 ? 0 - static_cast<std::uint64_t>(ten_thousandths)
                                                  : static_cast<std::uint64_t>(ten_thousandths);
    const std::string frac = std::to_string(mag % 10000);
    return Decimal{std::string(ten_thousandths < 0 ? "-" : "") + std::to_string(mag / 10000) + "." +
                   std::string(4 - frac.size(), '0') + frac};
}

std::int64_t Value::int64_or(std::int64_t fallback) const noexcept {
    const auto* i = get_if<std::int64_t>();
    return i ? *i : fallback;
}

std::int32_t Value::int32_or(std::int32_t fallback) const noexcept {
    const auto* i = get_if<std::int64_t>();
    // The comparison is made in 64 bits, before the cast, so an integer out of range gives the
    // fallback and not a wrapped number.
    if (!i || *i < std::numeric_limits<std::int32_t>::min() ||
        *i > std::numeric_limits<std::int32_t>::max())
        return fallback;
    return static_cast<std::int32_t>(*i);
}

double Value::double_or(double fallback) const noexcept {
    if (const auto* d = get_if<double>()) return *d;
    // Integers beyond 2^53 may be rounded here, as a double cannot hold each of them exactly.
    if (const auto* i = get_if<std::int64_t>()) return static_cast<double>(*i);
    return fallback;
}

std::string Value::text_or_empty() const {
    const auto* s = get_if<std::string>();
    return s ? *s : std::string();
}

std::string Value::to_string() const {
    // kind() is the index of the variant, so the order of Kind and the order of the alternatives
    // must stay the same; otherwise std::get would throw here.
    switch (kind()) {
        case Kind::Null:
            return "NULL";
        case Kind::Int:
            return std::to_string(std::get<std::int64_t>(v_));
        case Kind::Double: {
            char buf[32];
            // Writes the shortest digits that read back as the same double, without a terminating
            // null; hence the string is built up to r.ptr.
            auto r = std::to_chars(buf, buf + sizeof buf, std::get<double>(v_));
            return std::string(buf, r.ptr);
        }
        case Kind::Decimal:
            return std::get<Decimal>(v_).text;
        case Kind::Text:
            return std::get<std::string>(v_);
        case Kind::Bytes:
            return std::get<Bytes>(v_).data;
        case Kind::Date:
            // The db:: prefix is needed because the member to_string hides the free functions of
            // that name.
            return db::to_string(std::get<Date>(v_));
        case Kind::DateTime:
            return db::to_string(std::get<DateTime>(v_));
        case Kind::Time:
            return db::to_string(std::get<Time>(v_));
        case Kind::Bool:
            return std::get<bool>(v_) ? "True" : "False";
    }
    return {};
}

std::ostream& operator<<(std::ostream& os, const Value& v) {
    return os << kind_name(v.kind()) << " '" << v.to_string() << "'";
}

std::optional<Date> parse_date(std::string_view text) {
    text = trim(text);
    std::size_t pos = 0;
    auto d = read_date(text, pos);
    if (!d || pos != text.size()) return std::nullopt;
    return d;
}

std::optional<DateTime> parse_date_time(std::string_view text) {
    text = trim(text);
    std::size_t pos = 0;
    auto d = read_date(text, pos);
    if (!d) return std::nullopt;
    DateTime dt{*d, 0, 0, 0, 0};
    // A bare date ends here as midnight; the test also keeps the next line from indexing past the
    // end.
    if (pos == text.size()) return dt;
    // Exactly one separator is taken. A second blank would reach read_time, which needs a digit
    // first, and the text would be refused.
    if (text[pos] != ' ' && text[pos] != 'T') return std::nullopt;
    ++pos;
    auto t = read_time(text, pos, 23);
    if (!t || pos != text.size()) return std::nullopt;
    dt.hour = t->hour;
    dt.minute = t->minute;
    dt.second = t->second;
    dt.microsecond = t->microsecond;
    return dt;
}

std::optional<Time> parse_time(std::string_view text) {
    text = trim(text);
    bool negative = !text.empty() && text.front() == '-';
    if (negative) text.remove_prefix(1);
    std::size_t pos = 0;
    auto t = read_time(text, pos, 838);
    if (!t || pos != text.size()) return std::nullopt;
    // `negative` takes part in comparison, so "-00:00" is stored without its sign and stays equal
    // to a default Time.
    t->negative = negative && *t != Time{};
    return t;
}

}  // namespace quorvi::db
