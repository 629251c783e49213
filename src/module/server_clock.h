#pragma once

#include <chrono>
#include <string>

#include "module/db/value.h"

namespace quorvi::module {

// The server's clock as recording methods stamp it: local time, whole seconds.
db::DateTime local_date_time(std::chrono::system_clock::time_point t);

// The time of day as the server's regional long-time format writes it: "hh:nn:ss", 24-hour.
std::string time_text(const db::DateTime& t);

}  // namespace quorvi::module
