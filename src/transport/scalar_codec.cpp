/*
 * Converts call arguments from URL text or JSON into the declared parameter type, and results back
 * into JSON. Both argument entry points turn null into an empty argument first; JSON strings for
 * numeric and Boolean parameters then go through the same from_text as URL text, so both spellings
 * follow the same rules. Text that does not fit ends in fail() and a JSON value of the wrong kind
 * in a local bad(), both throwing ConversionError. Nothing is kept between calls.
 */
#include "transport/scalar_codec.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "text/ascii.h"
#include "text/json_string.h"
#include "text/utf8.h"
#include "transport/json_text.h"

namespace quorvi::transport {
namespace {

using text::iequals;
using text::is_valid_utf8;

// Quotes at most 64 bytes of the input, so a huge argument does not swell the message, and
// replaces an excerpt that is not valid UTF-8 so that the message itself stays valid.
[[noreturn]] void fail(std::string_view text, ParamType t) {
    std::string shown(text.substr(0, 64));
    if (!is_valid_utf8(shown)) shown = "(not valid UTF-8)";
    throw ConversionError("'" + shown + "' is not a valid " + std::string(to_string(t)) + " value");
}

template <typename Int>
std::optional<Int> parse_int(std::string_view text) {
    // from_chars takes no leading "+", so it is dropped here.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    Int v{};
    const auto* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, v);
    // from_chars stops at the first character it cannot use; comparing p with end refuses "12x". A
    // value too large for Int arrives as an error in ec.
    if (ec != std::errc() || p != end || text.empty()) return std::nullopt;
    return v;
}

std::optional<double> parse_double(std::string_view text) {
    // The length limit also bounds the copy made below, which strtod needs because a string_view
    // has no terminating zero.
    if (text.empty() || text.size() > 400) return std::nullopt;
    // Only digits, sign, "." and an exponent: strtod alone would take "inf", "nan" and hex.
    for (char c : text) {
        if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '+' ||
              c == 'e' || c == 'E'))
            return std::nullopt;
    }
    std::string s(text);
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(s.c_str(), &end);
    // The character test lets "1-2" or "1e" through; strtod then stops early and the end check
    // refuses them. "1e999" overflows to infinity and is refused as not finite.
    if (end != s.c_str() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

bool is_leap(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// m must be 1 to 12, as it indexes the table; parse_date_time tests the month before calling.
int days_in_month(int y, int m) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && is_leap(y) ? 29 : kDays[m - 1];
}

// Accepts digits only, with no sign or space. There is no overflow check: callers pass slices of
// at most four characters.
std::optional<int> digits(std::string_view s) {
    int v = 0;
    for (char c : s) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
        v = v * 10 + (c - '0');
    }
    return v;
}

// Every case either returns or throws. Since fail() never returns, no case runs into the next one.
Argument from_text(std::string_view text, ParamType t) {
    switch (t) {
        case ParamType::String:
            return std::string(text);
        case ParamType::Integer:
            // Integer takes the words true and false as 1 and 0; Int64 below does not.
            if (iequals(text, "true")) return std::int32_t{1};
            if (iequals(text, "false")) return std::int32_t{0};
            if (auto v = parse_int<std::int32_t>(text)) return *v;
            fail(text, t);
        case ParamType::Int64:
            if (auto v = parse_int<std::int64_t>(text)) return *v;
            fail(text, t);
        case ParamType::Boolean:
            if (iequals(text, "true")) return true;
            if (iequals(text, "false")) return false;
            // Any other number counts by whether it is zero: "0.0" is false, "2" is true.
            if (auto v = parse_double(text)) return *v != 0;
            fail(text, t);
        case ParamType::Double:
            if (auto v = parse_double(text)) return *v;
            fail(text, t);
        case ParamType::Currency:
            return parse_currency(text);
        case ParamType::DateTime:
            return parse_date_time(text);
        case ParamType::DataSets:
        case ParamType::Deltas:
            throw ConversionError("a " + std::string(to_string(t)) +
                                  " argument cannot be given in the URL");
    }
    // Reached only when t holds none of the listed values.
    fail(text, t);
}

}  // namespace

std::string_view to_string(ParamType t) {
    switch (t) {
        case ParamType::String:
            return "string";
        case ParamType::Integer:
            return "Integer";
        case ParamType::Int64:
            return "Int64";
        case ParamType::Boolean:
            return "Boolean";
        case ParamType::Double:
            return "Double";
        case ParamType::Currency:
            return "Currency";
        case ParamType::DateTime:
            return "TDateTime";
        case ParamType::DataSets:
            return "TFDJSONDataSets";
        case ParamType::Deltas:
            return "TFDJSONDeltas";
    }
    return "?";
}

DateTime parse_date_time(std::string_view text) {
    // fail() throws, so the return type serves only to let the checks below read "return bad()".
    auto bad = [&]() -> DateTime { fail(text, ParamType::DateTime); };
    // Must come first: the fixed positions read below exist only at these two lengths.
    if (text.size() != 10 && text.size() != 19) return bad();
    if (text[4] != '-' || text[7] != '-') return bad();
    DateTime d;
    auto y = digits(text.substr(0, 4)), m = digits(text.substr(5, 2)),
         dd = digits(text.substr(8, 2));
    // The order matters: the digits are checked before they are dereferenced, and the month before
    // it reaches days_in_month. 2024-02-29 passes, 1900-02-29 does not.
    if (!y || !m || !dd || *y < 1 || *m < 1 || *m > 12 || *dd < 1 || *dd > days_in_month(*y, *m))
        return bad();
    d.year = *y, d.month = *m, d.day = *dd;
    d.hour = d.minute = d.second = 0;
    if (text.size() == 19) {
        if (text[10] != ' ' || text[13] != ':' || text[16] != ':') return bad();
        auto h = digits(text.substr(11, 2)), n = digits(text.substr(14, 2)),
             s = digits(text.substr(17, 2));
        if (!h || !n || !s || *h > 23 || *n > 59 || *s > 59) return bad();
        d.hour = *h, d.minute = *n, d.second = *s;
    }
    return d;
}

// Works on the magnitude in integers and applies the sign last. "-1.23456" gives whole 1 and
// fraction 2345, rounded up to 2346 by the fifth digit, then 12346 scaled and finally -12346.
Currency parse_currency(std::string_view text) {
    auto bad = [&]() -> Currency { fail(text, ParamType::Currency); };
    std::string_view s = text;
    bool negative = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    const auto dot = s.find('.');
    std::string_view whole = s.substr(0, dot);
    std::string_view frac = dot == std::string_view::npos ? std::string_view{} : s.substr(dot + 1);
    // One side of the point may be missing, as in "5." or ".5", but not both.
    if (whole.empty() && frac.empty()) return bad();
    // Fifteen digits fit 64 bits, so the loop below cannot overflow; only the scaling needs a
    // checked operation. Leading zeros count towards the limit.
    if (whole.size() > 15) return bad();
    for (char c : frac) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return bad();
    }
    std::int64_t value = 0;
    for (char c : whole) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return bad();
        value = value * 10 + (c - '0');
    }
    std::int64_t f = 0;
    // Missing places are filled with zeros: "1.5" gives 5000.
    for (std::size_t i = 0; i < 4; ++i) f = f * 10 + (i < frac.size() ? frac[i] - '0' : 0);
    // May reach 10000, as for "1.99995"; the addition below then carries it into the whole part
    // and gives 2.
    if (frac.size() > 4 && frac[4] >= '5') ++f;  // half away from zero
    // Beyond 922337203685477.5807 the value has no Currency form.
    if (__builtin_mul_overflow(value, Currency::kScale, &value) ||
        __builtin_add_overflow(value, f, &value)) {
        return bad();
    }
    return Currency{negative ? -value : value};
}

Argument argument_from_path(std::string_view text, ParamType t) {
    // Exactly this text means no value for every type, so a String parameter cannot receive the
    // word "null" through the path.
    if (text == "null") return std::monostate{};
    if (!is_valid_utf8(text)) throw ConversionError("an argument is not valid UTF-8 text");
    return from_text(text, t);
}

Argument argument_from_json(nlohmann::ordered_json&& v, ParamType t) {
    using json = nlohmann::ordered_json;
    if (v.is_null()) return std::monostate{};
    auto bad = [&]() -> Argument {
        throw ConversionError("a JSON " + std::string(v.type_name()) + " is not a valid " +
                              std::string(to_string(t)) + " value");
    };
    switch (t) {
        case ParamType::DataSets:
        case ParamType::Deltas:
            if (!v.is_object()) return bad();
            // The tree is moved into shared, read-only ownership; v must not be used afterwards.
            return DatasetListArg{std::make_shared<const json>(std::move(v))};
        case ParamType::String:
            // Moves the text out of the body, which spares a copy of long strings.
            if (v.is_string()) return std::move(v.get_ref<std::string&>());
            // A number or boolean is passed on as its JSON text, so true becomes "true".
            if (v.is_number() || v.is_boolean()) return v.dump();
            return bad();
        case ParamType::Integer:
        case ParamType::Int64:
        case ParamType::Boolean:
        case ParamType::Double:
        case ParamType::Currency:
            if (v.is_boolean()) {
                if (t == ParamType::Boolean) return v.get<bool>();
                if (t == ParamType::Integer) return std::int32_t{v.get<bool>() ? 1 : 0};
                return bad();
            }
            if (v.is_number_integer()) {
                // is_number_integer() holds for unsigned values too, and get<std::int64_t>() would
                // wrap one above the signed maximum into a negative number.
                if (v.is_number_unsigned() &&
                    v.get<std::uint64_t>() >
                        static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                    return bad();
                const auto i = v.get<std::int64_t>();
                switch (t) {
                    case ParamType::Integer:
                        if (i < std::numeric_limits<std::int32_t>::min() ||
                            i > std::numeric_limits<std::int32_t>::max())
                            return bad();
                        return static_cast<std::int32_t>(i);
                    case ParamType::Int64:
                        return i;
                    case ParamType::Boolean:
                        return i != 0;
                    case ParamType::Double:
                        return static_cast<double>(i);
                    default:
                        // Goes through the text form so that parse_currency applies its own range
                        // check; an integer of 16 digits is refused.
                        return parse_currency(std::to_string(i));
                }
            }
            if (v.is_number_float()) {
                const double d = v.get<double>();
                if (t == ParamType::Double) return d;
                if (t == ParamType::Boolean) return d != 0;
                if (t == ParamType::Currency) {
                    // Keeps the scaled value below the 64-bit limit of about 9.22e18: 9e14 * 10000
                    // is 9e18. llround then rounds halves away from zero, as parse_currency does.
                    if (std::fabs(d) > 9e14) return bad();
                    return Currency{static_cast<std::int64_t>(std::llround(d * Currency::kScale))};
                }
                // An integral float (1.0) is accepted where an integer is declared; one beyond
                // 64 bits has no integer to convert to.
                if (d != std::trunc(d) || d < -0x1p63 || d >= 0x1p63) return bad();
                // Runs the integer branch again for its range check: 1.0 becomes 1, while 3e9 is
                // refused for Integer but accepted for Int64.
                return argument_from_json(json(static_cast<std::int64_t>(d)), t);
            }
            if (v.is_string()) return from_text(v.get_ref<const std::string&>(), t);
            return bad();
        case ParamType::DateTime:
            if (v.is_string()) return parse_date_time(v.get_ref<const std::string&>());
            return bad();
    }
    return bad();
}

void append_result_json(std::string& out, Result& result, const EncodeContext& ctx) {
    struct Visitor {
        std::string& out;
        const EncodeContext& ctx;
        // Appends nothing at all, unlike NullResult, so the caller has to allow for an empty text.
        void operator()(NoResult) {}
        void operator()(NullResult) { out += "null"; }
        void operator()(const std::string& s) { text::append_json_string(out, s); }
        void operator()(std::int32_t v) { out += std::to_string(v); }
        void operator()(std::int64_t v) { out += std::to_string(v); }
        void operator()(bool v) { out += v ? "true" : "false"; }
        void operator()(double v) { append_json_double(out, v); }
        void operator()(Currency c) {
            // Exact decimal text: the scaled value needs no binary rounding.
            std::int64_t v = c.scaled;
            if (v < 0) out += '-';
            const auto a = static_cast<std::uint64_t>(v < 0 ? -v : v);
            out += std::to_string(a / Currency::kScale);
            auto frac = a % Currency::kScale;
            if (frac != 0) {
                // Adding the scale before dropping the first digit keeps leading zeros: a fraction
                // of 50 becomes 10050, then "0050", and after trimming "005", so a scaled 10050
                // reads 1.005.
                std::string f = std::to_string(frac + Currency::kScale).substr(1);
                while (f.back() == '0') f.pop_back();
                out += '.';
                out += f;
            }
        }
        // Taken by reference because a unique_ptr cannot be copied; the result keeps the list.
        void operator()(std::unique_ptr<DatasetListResult>& list) {
            if (list) {
                list->append_json(out, ctx);
            } else {
                out += "null";
            }
        }
    };
    std::visit(Visitor{out, ctx}, result);
}

}  // namespace quorvi::transport
