#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

// The operator's log: one line per event to stderr. Never pass request bodies, arguments or
// secrets; callers log what happened, not what was sent.
namespace quorvi::ops {

// Ordered as syslog priorities, which journald reads from a "<N>" prefix.
enum class LogLevel : int { Error = 3, Warning = 4, Notice = 5, Info = 6, Debug = 7 };

// "error", "warning", "notice", "info" or "debug", in any letter case; nothing otherwise.
std::optional<LogLevel> log_level_from_name(std::string_view name);
std::string_view log_level_name(LogLevel level);

// Lines above `level` are dropped from now on. Safe from any thread at any time, so a reload
// of the settings may change it while calls run.
void set_log_level(LogLevel level);
LogLevel log_level();

namespace detail {
inline std::atomic<int> g_log_level{static_cast<int>(LogLevel::Info)};
}

// Cheap enough to test before building a line.
inline bool log_enabled(LogLevel level) {
    return static_cast<int>(level) <= detail::g_log_level.load(std::memory_order_relaxed);
}

// How lines are written: with a local timestamp and the level's name, or, when stderr is
// the journal (systemd says so in JOURNAL_STREAM), with a "<N>" priority and no timestamp,
// since the journal stamps each line itself.
enum class LogStyle { Stamped, Journal };
LogStyle log_style();
void set_log_style(LogStyle style);

// Writes one line (a line break inside message is written as a space) when level is enabled.
void log(LogLevel level, std::string_view message);

// The line as it would be written at `style`, without the line break; for tests.
std::string format_log_line(LogStyle style, LogLevel level, std::string_view message);

// Lets a line about a repeated event (refused connections, an exhausted pool) through at most
// once per period, so a flood of them cannot drown the log.
class LogThrottle {
  public:
    explicit LogThrottle(std::chrono::steady_clock::duration period) : period_(period) {}

    // Whether to log this occurrence; `held_back` is then how many were not logged before it.
    bool pass(std::uint64_t& held_back);

  private:
    const std::chrono::steady_clock::duration period_;
    std::mutex mutex_;
    std::optional<std::chrono::steady_clock::time_point> last_;
    std::uint64_t held_ = 0;
};

}  // namespace quorvi::ops
