#pragma once

// Dates and times as the stream stores them: day numbers counted from 0001-01-01 (day 1),
// milliseconds since midnight, and date-times as day number x 86 400 000 + milliseconds.

#include <cstdint>

namespace quorvi::dataset {

struct Date {
    int year = 1;
    unsigned month = 1;
    unsigned day = 1;
    friend constexpr bool operator==(const Date&, const Date&) = default;
};

struct TimeOfDay {
    unsigned hour = 0;
    unsigned minute = 0;
    unsigned second = 0;
    unsigned millisecond = 0;
    friend constexpr bool operator==(const TimeOfDay&, const TimeOfDay&) = default;
};

struct DateTime {
    Date date;
    TimeOfDay time;
    friend constexpr bool operator==(const DateTime&, const DateTime&) = default;
};

inline constexpr std::int64_t ms_per_day = 86'400'000;
// Delphi's TDateTime zero, 1899-12-30.
inline constexpr std::int32_t delphi_epoch_day = 693'594;
inline constexpr std::int32_t max_day_number = 3'652'059;  // 9999-12-31

// Years 1 to 9999, a real month and day.
bool is_valid(const Date& d);
bool is_valid(const TimeOfDay& t);

// Day number of a valid date (0001-01-01 = 1).
std::int32_t day_number(const Date& d);
// The date of a day number between 1 and max_day_number.
Date date_from_day_number(std::int32_t n);

inline std::int32_t ms_of_day(const TimeOfDay& t) {
    return static_cast<std::int32_t>(((t.hour * 60 + t.minute) * 60 + t.second) * 1000 +
                                     t.millisecond);
}
TimeOfDay time_from_ms(std::int32_t ms);  // ms between 0 and ms_per_day - 1

// The stream's date-time quantity.
inline std::int64_t date_time_ms(const DateTime& dt) {
    return day_number(dt.date) * ms_per_day + ms_of_day(dt.time);
}
// For a quantity between one day and the end of year 9999.
DateTime date_time_from_ms(std::int64_t ms);
inline bool is_valid_date_time_ms(std::int64_t ms) {
    return ms >= ms_per_day && ms < (std::int64_t{max_day_number} + 1) * ms_per_day;
}

}  // namespace quorvi::dataset
