#pragma once

// Decimal numbers: the stream's BCD values (dtBCD, dtFmtBCD), Currency (value x 10 000 in
// an Int64), and the plain decimal text ("-12.50") that MariaDB gives and takes.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvi::dataset::decimal {

// A parsed decimal text: sign, the digits without leading integer zeros and without trailing
// fraction zeros, and how many of them are fraction digits.
struct Digits {
    bool negative = false;
    std::string digits;  // empty for zero
    unsigned places = 0;
};

// Accepts [+-]digits[.digits] (at least one digit, no exponent, surrounding blanks ignored).
std::optional<Digits> parse(std::string_view text);

// Canonical text: "-12.5", "0", "0.05".
std::string to_text(const Digits& d);
// Text of unscaled / 10^scale.
std::string scaled_to_text(std::int64_t unscaled, unsigned scale);

// Appends the length byte and the BCD bytes. Returns false for more than 64 digits.
bool append_bcd(const Digits& d, std::string& out);
// Decodes the bytes that follow the length byte; nothing when they are not a valid BCD.
std::optional<Digits> read_bcd(std::string_view bytes);
// The same straight to canonical text in `out` (room for bcd_text_room bytes); returns its
// length, or 0 when the bytes are not a valid BCD.
inline constexpr std::size_t bcd_text_room = 132;
std::size_t bcd_to_text(std::string_view bytes, char* out);

// Currency: the value x 10 000, rounded half away from zero; nothing when out of range.
std::optional<std::int64_t> to_currency(const Digits& d);
std::string currency_to_text(std::int64_t units);

// Integral value; nothing when the number has a fraction or does not fit.
std::optional<std::int64_t> to_int64(const Digits& d);
std::optional<std::uint64_t> to_uint64(const Digits& d);
double to_double(const Digits& d);

}  // namespace quorvi::dataset::decimal
