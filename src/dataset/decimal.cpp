/*
 * Converts decimal numbers between text, packed BCD, scaled 64-bit integers and doubles. Digits is
 * the common form: a sign, a run of digits and how many of them follow the point. parse() brings a
 * number to its one normal form, without outer zeros and with zero as no digits at all, and the
 * other functions rely on that. read_bcd() goes through parse() for this reason, while
 * bcd_to_text() does the same trimming directly in a buffer.
 */
#include "dataset/decimal.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace quorvi::dataset::decimal {

// Accepts an optional sign and digits with at most one point, between blanks or tabs; " -012.50 "
// gives the digits "125", one place, negative. Zeros right after the point are kept, so "0.05"
// gives "05" with two places and `places` never exceeds the number of digits.
std::optional<Digits> parse(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    Digits d;
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) d.negative = text[i++] == '-';
    std::size_t int_begin = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    std::string_view int_part = text.substr(int_begin, i - int_begin);
    std::string_view frac_part;
    if (i < text.size() && text[i] == '.') {
        std::size_t f = ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
        frac_part = text.substr(f, i - f);
    }
    // The whole text must be used up, which rejects "1e5" and "1,5". One side of the point may be
    // empty, as in "5." or ".5", but not both.
    if (i != text.size() || (int_part.empty() && frac_part.empty())) return std::nullopt;
    while (!int_part.empty() && int_part.front() == '0') int_part.remove_prefix(1);
    while (!frac_part.empty() && frac_part.back() == '0') frac_part.remove_suffix(1);
    d.digits.reserve(int_part.size() + frac_part.size());
    d.digits.append(int_part).append(frac_part);
    d.places = static_cast<unsigned>(frac_part.size());
    // "-0.00" loses its sign here, so zero has a single representation.
    if (d.digits.find_first_not_of('0') == std::string::npos) {
        d.digits.clear();
        d.places = 0;
        d.negative = false;
    }
    return d;
}

std::string to_text(const Digits& d) {
    if (d.digits.empty()) return "0";
    std::string s;
    if (d.negative) s.push_back('-');
    // Needs `places` to be no larger than the digit count, or the subtraction wraps. "05" with two
    // places leaves no integer digits and gives "0.05".
    const std::size_t int_len = d.digits.size() - d.places;
    if (int_len == 0) {
        s.push_back('0');
    } else {
        s.append(d.digits, 0, int_len);
    }
    if (d.places > 0) {
        s.push_back('.');
        s.append(d.digits, int_len, d.places);
    }
    return s;
}

// Keeps trailing zeros: 125000 at scale 4 gives "12.5000".
std::string scaled_to_text(std::int64_t unscaled, unsigned scale) {
    const bool negative = unscaled < 0;
    // Work in unsigned to take INT64_MIN.
    std::uint64_t mag =
        negative ? ~static_cast<std::uint64_t>(unscaled) + 1 : static_cast<std::uint64_t>(unscaled);
    std::string digits = std::to_string(mag);
    // Pads so that one digit remains before the point: 5 at scale 4 becomes "00005" and then
    // "0.0005".
    if (digits.size() <= scale) digits.insert(0, scale - digits.size() + 1, '0');
    std::string s = negative ? "-" : "";
    s.append(digits, 0, digits.size() - scale);
    if (scale > 0) s.append(".").append(digits, digits.size() - scale, scale);
    return s;
}

// Appends a length byte, the precision, a byte with sign and places, then two digits per byte.
// -12.5 becomes 04 03 81 12 50 in hex: the odd last digit fills the high half and the low half
// stays zero.
bool append_bcd(const Digits& d, std::string& out) {
    if (d.digits.empty()) {
        // The platform's own zero: precision 8, two places, every digit zero.
        static constexpr char zero[] = {6, 8, 2, 0, 0, 0, 0};
        out.append(zero, sizeof zero);
        return true;
    }
    // Tested before anything is appended, so `out` is unchanged on failure. Places share their
    // byte with the sign and have six bits, hence at most 63.
    if (d.digits.size() > 64 || d.places > 63) return false;
    const auto precision = static_cast<unsigned>(d.digits.size());
    const unsigned nbytes = (precision + 1) / 2;
    out.push_back(static_cast<char>(2 + nbytes));
    out.push_back(static_cast<char>(precision));
    out.push_back(static_cast<char>((d.negative ? 0x80 : 0) | d.places));
    for (unsigned k = 0; k < nbytes; ++k) {
        const unsigned hi = static_cast<unsigned>(d.digits[2 * k] - '0');
        const unsigned lo =
            2 * k + 1 < precision ? static_cast<unsigned>(d.digits[2 * k + 1] - '0') : 0;
        out.push_back(static_cast<char>((hi << 4) | lo));
    }
    return true;
}

// Expects the bytes after the length byte that append_bcd() writes, so the precision comes first.
// Bytes beyond the digits are ignored.
std::optional<Digits> read_bcd(std::string_view bytes) {
    if (bytes.size() < 2) return std::nullopt;
    const auto precision = static_cast<unsigned char>(bytes[0]);
    const auto sign_places = static_cast<unsigned char>(bytes[1]);
    if (precision > 64 || (sign_places & 0x40) != 0) return std::nullopt;
    const unsigned places = sign_places & 0x3F;
    if (bytes.size() < 2 + (precision + 1u) / 2) return std::nullopt;
    std::string digits;
    digits.reserve(precision + places);
    for (unsigned k = 0; k < precision; ++k) {
        const auto b = static_cast<unsigned char>(bytes[2 + k / 2]);
        const unsigned nibble = k % 2 == 0 ? b >> 4 : b & 0x0F;
        if (nibble > 9) return std::nullopt;
        digits.push_back(static_cast<char>('0' + nibble));
    }
    // More places than digits: the missing ones are leading fraction zeros.
    if (places > precision) digits.insert(0, places - precision, '0');
    std::string text;
    if ((sign_places & 0x80) != 0) text.push_back('-');
    text.append(digits, 0, digits.size() - places);
    if (places > 0) text.append(".").append(digits, digits.size() - places, places);
    // With a precision of 0 and no places there is no digit at all, which parse() would refuse.
    if (text.empty() || text == "-") text.append("0");
    return parse(text);
}

// Gives the same text as read_bcd() followed by to_text(), without allocating. Returns the length
// written, with no terminator, or 0 for invalid input. `out` needs room for 66 characters: a sign,
// a point and 64 digits.
std::size_t bcd_to_text(std::string_view bytes, char* out) {
    if (bytes.size() < 2) return 0;
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    const unsigned precision = b[0];
    const unsigned places = b[1] & 0x3F;
    if (precision > 64 || (b[1] & 0x40) != 0 || bytes.size() < 2 + (precision + 1) / 2) return 0;
    // All digits, with the leading fraction zeros that places beyond precision imply.
    char digits[128];
    const unsigned lead = places > precision ? places - precision : 0;
    std::fill_n(digits, lead, '0');
    for (unsigned k = 0; k < precision; ++k) {
        const unsigned nibble = k % 2 == 0 ? b[2 + k / 2] >> 4 : b[2 + k / 2] & 0x0F;
        if (nibble > 9) return 0;
        digits[lead + k] = static_cast<char>('0' + nibble);
    }
    const unsigned total = lead + precision;
    // Trims zeros from both ends but stops at the point: the digits 0120 with two places give
    // "1.2".
    unsigned int_begin = 0;
    const unsigned int_end = total - places;
    while (int_begin < int_end && digits[int_begin] == '0') ++int_begin;
    unsigned frac_end = total;
    while (frac_end > int_end && digits[frac_end - 1] == '0') --frac_end;
    // Nothing left on either side means zero, written without a sign even when the sign bit is
    // set.
    if (int_begin == int_end && frac_end == int_end) {
        out[0] = '0';
        return 1;
    }
    char* d = out;
    if ((b[1] & 0x80) != 0) *d++ = '-';
    if (int_begin == int_end) {
        *d++ = '0';
    } else {
        d = std::copy(digits + int_begin, digits + int_end, d);
    }
    if (frac_end > int_end) {
        *d++ = '.';
        d = std::copy(digits + int_end, digits + frac_end, d);
    }
    return static_cast<std::size_t>(d - out);
}

std::optional<std::int64_t> to_currency(const Digits& d) {
    // Round to four places, half away from zero.
    const std::size_t int_len = d.digits.size() - d.places;
    std::string units = d.digits.substr(0, int_len);
    std::string frac = d.digits.substr(int_len);
    // Read before resize() cuts the digit off. 12.34565 has the fraction 34565, so 123456 is
    // rounded up to 123457; a shorter fraction is padded, 12.5 giving 125000.
    bool round_up = frac.size() > 4 && frac[4] >= '5';
    frac.resize(4, '0');
    units += frac;
    // Nineteen digits, even after rounding up, fit in 64 unsigned bits, so the loop cannot
    // overflow.
    if (units.size() > 19) return std::nullopt;
    std::uint64_t mag = 0;
    for (char c : units) mag = mag * 10 + static_cast<unsigned>(c - '0');
    if (round_up) ++mag;
    // The negative range reaches one further, to 2^63. Negating in unsigned arithmetic below
    // handles that value without signed overflow.
    const std::uint64_t limit = d.negative ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
    if (mag > limit) return std::nullopt;
    return d.negative ? static_cast<std::int64_t>(~mag + 1) : static_cast<std::int64_t>(mag);
}

std::string currency_to_text(std::int64_t units) {
    // The dereference relies on scaled_to_text() producing text that parse() accepts; parsing
    // drops the trailing zeros, so 125000 gives "12.5".
    return to_text(*parse(scaled_to_text(units, 4)));
}

std::optional<std::uint64_t> to_uint64(const Digits& d) {
    if (d.places != 0 || d.negative) return std::nullopt;
    std::uint64_t v = 0;
    auto [p, ec] = std::from_chars(d.digits.data(), d.digits.data() + d.digits.size(), v);
    if (ec != std::errc{} || p != d.digits.data() + d.digits.size()) return std::nullopt;
    return v;
}

std::optional<std::int64_t> to_int64(const Digits& d) {
    // Since parse() drops trailing fraction zeros, "12.0" has no places and converts, while "12.5"
    // does not.
    if (d.places != 0) return std::nullopt;
    std::uint64_t mag = 0;
    // Zero has no digits, and from_chars reports an error for an empty range.
    if (!d.digits.empty()) {
        auto [p, ec] = std::from_chars(d.digits.data(), d.digits.data() + d.digits.size(), mag);
        if (ec != std::errc{} || p != d.digits.data() + d.digits.size()) return std::nullopt;
    }
    const std::uint64_t limit = d.negative ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
    if (mag > limit) return std::nullopt;
    return d.negative ? static_cast<std::int64_t>(~mag + 1) : static_cast<std::int64_t>(mag);
}

// Converts from text so that from_chars rounds once, from the full decimal value, and always reads
// a point regardless of locale.
double to_double(const Digits& d) {
    const std::string s = to_text(d);
    double v = 0;
    std::from_chars(s.data(), s.data() + s.size(), v);
    return v;
}

}  // namespace quorvi::dataset::decimal
