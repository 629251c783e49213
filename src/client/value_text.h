#pragma once

// Values written as text, both ways: what a dataset file may hold and what the printers show.
// Dates are "YYYY-MM-DD", times "hh:nn:ss" with an optional ".zzz", date-times the two
// joined by a blank (a "T" is also read).

#include <optional>
#include <string>
#include <string_view>

#include "dataset/calendar.h"

namespace quorvi::client {

std::optional<dataset::Date> parse_date(std::string_view s);
std::optional<dataset::TimeOfDay> parse_time(std::string_view s);
// A date alone is midnight.
std::optional<dataset::DateTime> parse_date_time(std::string_view s);

std::string date_text(const dataset::Date& d);
std::string time_text(const dataset::TimeOfDay& t);  // ".zzz" only when not zero
std::string date_time_text(const dataset::DateTime& dt);

// "true"/"false" in any case, "1"/"0".
std::optional<bool> parse_bool(std::string_view s);

// Integers as a spreadsheet would not mistake them: no sign but "-", no leading zero (a code
// such as "007" is text), at most 18 digits.
bool is_plain_integer(std::string_view s);
// The same with one "." between digits: "12.50", "-0.5".
bool is_plain_decimal(std::string_view s);
// A floating-point text: digits, ".", sign and exponent only.
std::optional<double> parse_double(std::string_view s);

// Shortest text that reads back as the same double.
std::string double_text(double v);

}  // namespace quorvi::client
