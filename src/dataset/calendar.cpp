/*
 * Converts between calendar dates, day numbers and milliseconds. Both directions go through a
 * count of days from 0000-03-01: with years starting in March the leap day comes last, so the
 * month lengths follow one formula. The conversions check nothing, so ranges must be tested
 * beforehand with is_valid or is_valid_date_time_ms.
 */
#include "dataset/calendar.h"

namespace quorvi::dataset {
namespace {

// Proleptic Gregorian calendar, counting days from 1970-01-01 (H. Hinnant's algorithms).
constexpr std::int32_t unix_epoch_day = 719'163;  // day number of 1970-01-01

std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
    // January and February count to the year before. 0001-01-01 becomes year 0 with doy 306, and
    // day_number ends at -719162 + 719163 = 1.
    y -= m <= 2;
    // Division truncates toward zero, so negative years are shifted to round down.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

bool is_leap(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

}  // namespace

bool is_valid(const Date& d) {
    static constexpr unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (d.year < 1 || d.year > 9999 || d.month < 1 || d.month > 12 || d.day < 1) return false;
    const unsigned last = days[d.month - 1] + (d.month == 2 && is_leap(d.year) ? 1 : 0);
    return d.day <= last;
}

bool is_valid(const TimeOfDay& t) {
    return t.hour < 24 && t.minute < 60 && t.second < 60 && t.millisecond < 1000;
}

std::int32_t day_number(const Date& d) {
    return static_cast<std::int32_t>(days_from_civil(d.year, d.month, d.day) + unix_epoch_day);
}

Date date_from_day_number(std::int32_t n) {
    std::int64_t z = std::int64_t{n} - unix_epoch_day + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days gathered so far: doe 1460, the leap day closing the fourth year,
    // gives (1460 - 1) / 365 = 3 and not 4.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    const auto y = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2));
    return Date{y, m, d};
}

TimeOfDay time_from_ms(std::int32_t ms) {
    const auto u = static_cast<unsigned>(ms);
    return TimeOfDay{u / 3'600'000, u / 60'000 % 60, u / 1000 % 60, u % 1000};
}

DateTime date_time_from_ms(std::int64_t ms) {
    // Quotient and remainder are day number and time, so 86 400 000 is midnight of day 1.
    return DateTime{date_from_day_number(static_cast<std::int32_t>(ms / ms_per_day)),
                    time_from_ms(static_cast<std::int32_t>(ms % ms_per_day))};
}

}  // namespace quorvi::dataset
