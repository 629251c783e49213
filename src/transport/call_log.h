#pragma once

#include <string>
#include <string_view>

#include "ops/metrics.h"

namespace quorvi::transport {

// The last six characters of a session id: enough to follow one client through the log,
// too few to take its session over.
std::string_view short_session(std::string_view id);

// The log line of a finished request, without timestamp or level:
//   call session=726531 method=EchoString status=200 rows=0 in=112 out=187 ms=0.42 db_ms=0.00
// with " db_error=N" after a database error. A request that named no published method reads
// "request" and "method=-". Nothing of the request's target, arguments or body is in it.
std::string request_line(const ops::RequestRecord& r, std::string_view session_id);

// Counts the finished request in the process's figures and logs its line at level info.
void finish_request(const ops::RequestRecord& r, std::string_view session_id);

}  // namespace quorvi::transport
