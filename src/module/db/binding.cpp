/*
 * Converts a received value to the kind a parameter's declared type calls for, before it is bound.
 * bind_value() picks a converter by type, and the converter then switches on the kind of value
 * that came in. Null becomes the type's zero or empty value, except for Variant, which passes
 * everything through. A value that can't be converted ends in an Error that names the column,
 * raised by one of three helpers that never return. The functions share no state.
 */
#include "module/db/binding.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

#include "module/db/error.h"

namespace quorvi::db {
namespace {

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// For a value whose kind can be converted but whose content can't be read, such as the text "abc"
// for a number. The helpers are marked noreturn because the converters rely on them to end a case
// without a return or break.
[[noreturn]] void invalid(const Value& v, const char* what, std::string_view column) {
    throw Error("'" + v.to_string() + "' is not a valid " + what + " value for column '" +
                std::string(column) + "'");
}

// For a value that was read correctly but is too large or too small for the target.
[[noreturn]] void out_of_range(const Value& v, const char* what, std::string_view column) {
    throw Error("'" + v.to_string() + "' is out of the range of " + what + " values for column '" +
                std::string(column) + "'");
}

// For a kind that the target has no conversion from, such as bytes for a number; the message
// therefore names the kind too.
[[noreturn]] void cannot_convert(const Value& v, const char* what, std::string_view column) {
    throw Error(std::string("cannot convert the ") + kind_name(v.kind()) + " value '" +
                v.to_string() + "' to " + what + " for column '" + std::string(column) + "'");
}

// Reads [+-]digits[.digits] exactly (',' is accepted as the separator, as the clients' locale
// writes it) and rounds to `scale` decimals, ties to even. Returns the value times 10^scale.
enum class Parse { Ok, Invalid, Range };
// Works on digits alone, so no binary fraction creeps in. With scale 2, "12,345" collects 1234 and
// leaves 5 in `next`: an exact tie, and 1234 is even, so it stays. "12.355" gives 1235 plus a tie
// and goes up to 1236. `out` is written only on Ok.
Parse parse_scaled(std::string_view s, int scale, std::int64_t& out) {
    s = trim(s);
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    std::uint64_t mag = 0;
    int frac = -1;  // digits read after the separator; -1 before it
    int next = -1;  // first digit beyond `scale`
    // Set when a nonzero digit follows `next`, which makes a 5 more than a tie: at scale 2,
    // "12.3451" rounds up to 1235.
    bool sticky = false;
    bool any = false;
    bool overflow = false;
    auto push = [&](unsigned d) {
        // Tests before multiplying, since unsigned arithmetic would wrap silently and leave a
        // plausible but wrong number.
        if (mag > (std::numeric_limits<std::uint64_t>::max() - d) / 10) overflow = true;
        mag = mag * 10 + d;
    };
    for (char c : s) {
        if (c >= '0' && c <= '9') {
            any = true;
            unsigned d = static_cast<unsigned>(c - '0');
            // Before the separator `frac` is -1, so whole digits are pushed even at scale 0, where
            // the first decimal goes straight to `next`.
            if (frac < scale) {
                // After an overflow the loop still reads on, so that a stray character later in
                // the text is reported as Invalid rather than Range.
                if (!overflow) push(d);
                if (frac >= 0) ++frac;
            } else if (next < 0) {
                next = static_cast<int>(d);
            } else if (d != 0) {
                sticky = true;
            }
        } else if ((c == '.' || c == ',') && frac < 0) {
            frac = 0;
        } else {
            return Parse::Invalid;
        }
    }
    // Catches an empty text, a lone sign and a lone separator; "5." and ".5" pass.
    if (!any) return Parse::Invalid;
    // Fills up the decimals that were not written: "1.5" at scale 4 has 15 here and becomes 15000.
    for (int f = frac < 0 ? 0 : frac; f < scale && !overflow; ++f) push(0);
    if (next > 5 || (next == 5 && (sticky || (mag & 1) != 0))) {
        // The increment below would wrap this value to 0 and hide the overflow.
        if (mag == std::numeric_limits<std::uint64_t>::max()) overflow = true;
        ++mag;
    }
    constexpr std::uint64_t kMax =
        static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    // The negative side reaches one further, to -9223372036854775808. Negating while still
    // unsigned avoids the signed overflow that this value would cause.
    if (overflow || mag > kMax + (negative ? 1 : 0)) return Parse::Range;
    out = negative ? static_cast<std::int64_t>(0 - mag) : static_cast<std::int64_t>(mag);
    return Parse::Ok;
}

// The upper bound is exclusive because the largest int64 has no exact double: it would round up to
// 2^63, which no longer fits. The lower bound, -2^63, is exact. NaN fails both comparisons.
bool double_fits_int64(double d) {
    return d >= -9223372036854775808.0 && d < 9223372036854775808.0;
}

// Null and Bool return at once, past the range check at the end, so `lo` and `hi` must enclose 0
// and 1. The other kinds leave their result in `r` for that check.
std::int64_t to_int64(const Value& v, std::int64_t lo, std::int64_t hi, const char* what,
                      std::string_view column) {
    std::int64_t r = 0;
    switch (v.kind()) {
        case Value::Kind::Null:
            return 0;
        case Value::Kind::Int:
            r = *v.get_if<std::int64_t>();
            break;
        case Value::Kind::Bool:
            return *v.get_if<bool>() ? 1 : 0;
        case Value::Kind::Double: {
            double d = *v.get_if<double>();
            if (!std::isfinite(d)) invalid(v, what, column);
            // Rounded before the range test, so that the number tested is the one cast; casting a
            // double outside the range is undefined behaviour. In the default rounding mode ties
            // go to the even neighbour, as in parse_scaled(): 2.5 gives 2 and 3.5 gives 4.
            d = std::nearbyint(d);
            if (!double_fits_int64(d)) out_of_range(v, what, column);
            r = static_cast<std::int64_t>(d);
            break;
        }
        case Value::Kind::Decimal:
        case Value::Kind::Text: {
            std::string_view s = v.kind() == Value::Kind::Text ? *v.get_if<std::string>()
                                                               : v.get_if<Decimal>()->text;
            // Text must be a whole number; a decimal column may carry a fraction to round.
            if (v.kind() == Value::Kind::Text) {
                std::string_view t = trim(s);
                // std::from_chars accepts a minus sign but not a plus.
                if (!t.empty() && t.front() == '+') t.remove_prefix(1);
                auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), r);
                if (ec == std::errc::result_out_of_range) out_of_range(v, what, column);
                // from_chars stops at the first character it can't use, so `p` must have reached
                // the end: the text "12.0" is refused here, while a Decimal "12.0" takes the path
                // below and gives 12.
                if (ec != std::errc() || p != t.data() + t.size() || t.empty())
                    invalid(v, what, column);
                break;
            }
            Parse p = parse_scaled(s, 0, r);
            if (p == Parse::Invalid) invalid(v, what, column);
            if (p == Parse::Range) out_of_range(v, what, column);
            break;
        }
        default:
            cannot_convert(v, what, column);
    }
    // Matters for the 32-bit case, where 2147483648 has been read without trouble but must be
    // refused.
    if (r < lo || r > hi) out_of_range(v, what, column);
    return r;
}

double to_double(const Value& v, const char* what, std::string_view column) {
    switch (v.kind()) {
        case Value::Kind::Null:
            return 0.0;
        case Value::Kind::Int:
            return static_cast<double>(*v.get_if<std::int64_t>());
        case Value::Kind::Bool:
            return *v.get_if<bool>() ? 1.0 : 0.0;
        case Value::Kind::Double:
            return *v.get_if<double>();
        case Value::Kind::Decimal:
        case Value::Kind::Text: {
            std::string s(trim(v.kind() == Value::Kind::Text ? *v.get_if<std::string>()
                                                             : v.get_if<Decimal>()->text));
            if (!s.empty() && s.front() == '+') s.erase(0, 1);
            // from_chars knows only the dot, so a decimal comma is replaced. With a dot present
            // the comma stays and the text fails below, so "1.234,5" is not read as a number.
            if (s.find('.') == std::string::npos) {
                auto comma = s.find(',');
                if (comma != std::string::npos) s[comma] = '.';
            }
            double d = 0;
            auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
            if (ec == std::errc::result_out_of_range) out_of_range(v, what, column);
            // from_chars also reads "inf" and "nan", which the isfinite test turns away. Exponents
            // such as "1e3" are accepted here, unlike in parse_scaled().
            if (ec != std::errc() || p != s.data() + s.size() || s.empty() || !std::isfinite(d))
                invalid(v, what, column);
            return d;
        }
        default:
            cannot_convert(v, what, column);
    }
}

// Every kind is first brought to a whole number of ten-thousandths, so 12.34 is carried as 123400.
// Null leaves `scaled` at 0.
Value to_currency(const Value& v, std::string_view column) {
    constexpr const char* what = "currency";
    std::int64_t scaled = 0;
    switch (v.kind()) {
        case Value::Kind::Null:
            break;
        case Value::Kind::Bool:
            scaled = *v.get_if<bool>() ? 10000 : 0;
            break;
        case Value::Kind::Int:
            // Multiplying by 10000 cuts the usable range: 922337203685477 still fits,
            // 922337203685478 does not.
            if (__builtin_mul_overflow(*v.get_if<std::int64_t>(), 10000, &scaled))
                out_of_range(v, what, column);
            break;
        case Value::Kind::Double: {
            double d = *v.get_if<double>();
            if (!std::isfinite(d)) invalid(v, what, column);
            // A product too large for a double becomes infinite and is then caught by the range
            // test.
            d = std::nearbyint(d * 10000.0);
            if (!double_fits_int64(d)) out_of_range(v, what, column);
            scaled = static_cast<std::int64_t>(d);
            break;
        }
        case Value::Kind::Decimal:
        case Value::Kind::Text: {
            Parse p = parse_scaled(v.kind() == Value::Kind::Text ? *v.get_if<std::string>()
                                                                 : v.get_if<Decimal>()->text,
                                   4, scaled);
            if (p == Parse::Invalid) invalid(v, what, column);
            if (p == Parse::Range) out_of_range(v, what, column);
            break;
        }
        default:
            cannot_convert(v, what, column);
    }
    return Decimal::from_scaled(scaled);
}

// Null is answered here, so that what to_string() gives for it never reaches a column.
std::string to_text(const Value& v) {
    return v.is_null() ? std::string() : v.to_string();
}

// Takes the whole value besides the date under test, so that the message shows what was received
// and not just its date part.
void check_date(const Value& v, const Date& d, const char* what, std::string_view column) {
    if (!is_valid(d)) invalid(v, what, column);
}

// Keeps only the date: the time of a DateTime or of a parsed text is dropped. Null and a bare time
// give the zero date without passing through check_date().
Value to_date(const Value& v, std::string_view column) {
    constexpr const char* what = "date";
    switch (v.kind()) {
        case Value::Kind::Null:
            return kZeroDate;
        case Value::Kind::Date:
            check_date(v, *v.get_if<Date>(), what, column);
            return v;
        case Value::Kind::DateTime: {
            Date d = v.get_if<DateTime>()->date;
            check_date(v, d, what, column);
            return d;
        }
        case Value::Kind::Time:
            return kZeroDate;  // a bare time lies on the zero date
        case Value::Kind::Text: {
            auto dt = parse_date_time(*v.get_if<std::string>());
            if (!dt) invalid(v, what, column);
            return dt->date;
        }
        default:
            cannot_convert(v, what, column);
    }
}

Value to_date_time(const Value& v, std::string_view column) {
    constexpr const char* what = "date-time";
    switch (v.kind()) {
        case Value::Kind::Null:
            return kZeroDateTime;
        case Value::Kind::Date: {
            Date d = *v.get_if<Date>();
            check_date(v, d, what, column);
            return DateTime{d, 0, 0, 0, 0};
        }
        case Value::Kind::DateTime:
            check_date(v, v.get_if<DateTime>()->date, what, column);
            return v;
        case Value::Kind::Time: {
            const Time& t = *v.get_if<Time>();
            // A Time can be negative or run past 23 hours, as a duration does, but a DateTime
            // needs a time of day: 25:00:00 is refused rather than carried into the next day.
            if (t.negative || t.hour > 23) invalid(v, what, column);
            return DateTime{kZeroDate, t.hour, t.minute, t.second, t.microsecond};
        }
        case Value::Kind::Text: {
            auto dt = parse_date_time(*v.get_if<std::string>());
            if (!dt) invalid(v, what, column);
            return *dt;
        }
        default:
            cannot_convert(v, what, column);
    }
}

// The date part is dropped without being checked, and a Date, having no time, gives the default
// Time. A Time passes unchanged, even one that to_date_time() would refuse.
Value to_time(const Value& v, std::string_view column) {
    constexpr const char* what = "time";
    switch (v.kind()) {
        case Value::Kind::Null:
        case Value::Kind::Date:
            return Time{};
        case Value::Kind::Time:
            return v;
        case Value::Kind::DateTime: {
            const DateTime& dt = *v.get_if<DateTime>();
            return Time{false, dt.hour, dt.minute, dt.second, dt.microsecond};
        }
        case Value::Kind::Text: {
            const std::string& s = *v.get_if<std::string>();
            // A plain time is tried first; only if that fails is the text read as a full date-time
            // and its time part kept.
            if (auto t = parse_time(s)) return *t;
            if (auto dt = parse_date_time(s))
                return Time{false, dt->hour, dt->minute, dt->second, dt->microsecond};
            invalid(v, what, column);
        }
        default:
            cannot_convert(v, what, column);
    }
}

}  // namespace

const char* binding_name(BindingType type) noexcept {
    switch (type) {
        case BindingType::Text:
            return "text";
        case BindingType::Integer:
            return "integer";
        case BindingType::Int64:
            return "64-bit integer";
        case BindingType::Float:
            return "floating-point";
        case BindingType::Extended:
            return "extended";
        case BindingType::Currency:
            return "currency";
        case BindingType::Date:
            return "date";
        case BindingType::DateTime:
            return "date-time";
        case BindingType::Time:
            return "time";
        case BindingType::Blob:
            return "blob";
        case BindingType::Bytes:
            return "bytes";
        case BindingType::Variant:
            return "variant";
    }
    // Reached only by a value outside the enumerators. Without a default case, compilers can warn
    // when a new enumerator is left out above.
    return "?";
}

// `received` is taken by value so that a long text or blob can be moved on instead of copied.
Value bind_value(BindingType type, Value received, std::string_view column) {
    switch (type) {
        case BindingType::Text:
            if (auto* text = received.get_if<std::string>()) return std::move(*text);
            // Other kinds are written out as text, so the integer 5 is bound as "5"; null becomes
            // an empty string.
            return to_text(received);
        case BindingType::Integer:
            return to_int64(received, std::numeric_limits<std::int32_t>::min(),
                            std::numeric_limits<std::int32_t>::max(), "integer", column);
        case BindingType::Int64:
            return to_int64(received, std::numeric_limits<std::int64_t>::min(),
                            std::numeric_limits<std::int64_t>::max(), "64-bit integer", column);
        // Both types convert alike, so an Extended parameter is also called "floating-point" in
        // error messages.
        case BindingType::Float:
        case BindingType::Extended:
            return to_double(received, "floating-point", column);
        case BindingType::Currency:
            return to_currency(received, column);
        case BindingType::Date:
            return to_date(received, column);
        case BindingType::DateTime:
            return to_date_time(received, column);
        case BindingType::Time:
            return to_time(received, column);
        case BindingType::Blob:
        case BindingType::Bytes:
            if (Bytes* b = received.get_if<Bytes>()) return std::move(*b);
            // Text is taken over byte for byte, with no decoding. The remaining kinds go through
            // their text form, and null gives empty bytes.
            if (auto* text = received.get_if<std::string>()) return Bytes{std::move(*text)};
            return Bytes{to_text(received)};
        case BindingType::Variant:
            return received;
    }
    return received;
}

}  // namespace quorvi::db
