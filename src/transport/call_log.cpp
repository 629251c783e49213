/*
 * Shapes the one log line of a finished request and feeds the same record to the metrics.
 */
#include "transport/call_log.h"

#include <cstdio>

#include "ops/logger.h"

namespace quorvi::transport {

std::string_view short_session(std::string_view id) {
    // An id already cut to six characters comes back unchanged, so callers may pass either form.
    // The result is a view into id, not a copy.
    return id.size() <= 6 ? id : id.substr(id.size() - 6);
}

std::string request_line(const ops::RequestRecord& r, std::string_view session_id) {
    char figures[160];
    // Durations are divided from nanoseconds to milliseconds, so 420000 reads 0.42. snprintf cuts
    // the text at the end of the buffer rather than overrunning it.
    std::snprintf(
        figures, sizeof figures, " status=%u rows=%llu in=%llu out=%llu ms=%.2f db_ms=%.2f",
        r.status, static_cast<unsigned long long>(r.tally.rows),
        static_cast<unsigned long long>(r.bytes_in), static_cast<unsigned long long>(r.bytes_out),
        static_cast<double>(r.took.count()) / 1e6, static_cast<double>(r.tally.db_ns) / 1e6);
    std::string line = r.method_name.empty() ? "request session=" : "call session=";
    line += session_id.empty() ? std::string_view("-") : short_session(session_id);
    line += " method=";
    line += r.method_name.empty() ? std::string_view("-") : r.method_name;
    line += figures;
    if (r.tally.db_error != 0) {
        line += " db_error=";
        line += std::to_string(r.tally.db_error);
    }
    return line;
}

void finish_request(const ops::RequestRecord& r, std::string_view session_id) {
    ops::metrics().record(r);
    // The metrics count at every log level; the level is checked here so that a line nobody will
    // see is not built.
    if (ops::log_enabled(ops::LogLevel::Info)) {
        ops::log(ops::LogLevel::Info, request_line(r, session_id));
    }
}

}  // namespace quorvi::transport
