/*
 * Turns a system clock reading into a local database date and time, and a database time into text.
 */
#include "module/server_clock.h"

#include <cstdio>
#include <ctime>

namespace quorvi::module {

db::DateTime local_date_time(std::chrono::system_clock::time_point t) {
    const std::time_t tt = std::chrono::system_clock::to_time_t(t);
    std::tm tm{};
    localtime_r(&tt, &tm);
    // std::tm counts years from 1900 and months from 0, so 124 and 0 become January 2024.
    return {{tm.tm_year + 1900, static_cast<unsigned>(tm.tm_mon + 1),
             static_cast<unsigned>(tm.tm_mday)},
            static_cast<unsigned>(tm.tm_hour),
            static_cast<unsigned>(tm.tm_min),
            static_cast<unsigned>(tm.tm_sec),
            0};
}

std::string time_text(const db::DateTime& t) {
    char buf[16];
    // The remainders hold each field to two digits, so the text fits the buffer.
    std::snprintf(buf, sizeof buf, "%02u:%02u:%02u", t.hour % 100, t.minute % 100, t.second % 100);
    return buf;
}

}  // namespace quorvi::module
