/*
 * Writes leveled log lines to stderr in one of two shapes, picked from the environment on first
 * use and changeable afterwards. log() tests the level, has format_log_line build the text, then
 * writes it under a mutex so that threads do not mix their lines. Level and style are relaxed
 * atomics because each stands alone and publishes no other data. LogThrottle writes nothing
 * itself: its caller asks pass() first and logs when the answer is true.
 */
#include "ops/logger.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string>

namespace quorvi::ops {
namespace {

// JOURNAL_STREAM is "device:inode" of the stream systemd connected; it is inherited by
// children whose stderr may have been redirected elsewhere, so it must match our stderr.
LogStyle detect_style() {
    const char* stream = std::getenv("JOURNAL_STREAM");
    if (stream == nullptr || *stream == '\0') return LogStyle::Stamped;
    struct stat st {};
    if (fstat(STDERR_FILENO, &st) != 0) return LogStyle::Stamped;
    unsigned long long dev = 0, ino = 0;
    // Both numbers must parse: "8:1234" gives dev 8 and ino 1234, while "8" alone yields one
    // conversion and falls back to Stamped.
    if (std::sscanf(stream, "%llu:%llu", &dev, &ino) != 2) return LogStyle::Stamped;
    return dev == static_cast<unsigned long long>(st.st_dev) &&
                   ino == static_cast<unsigned long long>(st.st_ino)
               ? LogStyle::Journal
               : LogStyle::Stamped;
}

// The static is initialised once, on the first read or write of the style, so a later change to
// JOURNAL_STREAM goes unnoticed.
std::atomic<int>& style_slot() {
    static std::atomic<int> style{static_cast<int>(detect_style())};
    return style;
}

}  // namespace

std::optional<LogLevel> log_level_from_name(std::string_view name) {
    // Folds only ASCII A to Z, whatever the locale, and only in name; word must already be lower
    // case, as log_level_name returns it. "WARNING" matches, "warn" fails on length.
    auto same = [&](std::string_view word) {
        if (name.size() != word.size()) return false;
        for (std::size_t i = 0; i < name.size(); ++i) {
            char c = name[i];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            if (c != word[i]) return false;
        }
        return true;
    };
    for (auto l :
         {LogLevel::Error, LogLevel::Warning, LogLevel::Notice, LogLevel::Info, LogLevel::Debug}) {
        if (same(log_level_name(l))) return l;
    }
    return std::nullopt;
}

std::string_view log_level_name(LogLevel level) {
    switch (level) {
        case LogLevel::Error:
            return "error";
        case LogLevel::Warning:
            return "warning";
        case LogLevel::Notice:
            return "notice";
        case LogLevel::Info:
            return "info";
        case LogLevel::Debug:
            return "debug";
    }
    // Reached only by a value outside the enumerators, such as one cast from an int.
    return "info";
}

void set_log_level(LogLevel level) {
    detail::g_log_level.store(static_cast<int>(level), std::memory_order_relaxed);
}

LogLevel log_level() {
    return static_cast<LogLevel>(detail::g_log_level.load(std::memory_order_relaxed));
}

LogStyle log_style() {
    return static_cast<LogStyle>(style_slot().load(std::memory_order_relaxed));
}

void set_log_style(LogStyle style) {
    style_slot().store(static_cast<int>(style), std::memory_order_relaxed);
}

std::string format_log_line(LogStyle style, LogLevel level, std::string_view message) {
    std::string line;
    // The longest prefix is 32 characters (24 of timestamp, "warning" and a space), so 40 also
    // leaves room for the line break log() adds.
    line.reserve(message.size() + 40);
    if (style == LogStyle::Journal) {
        line += '<';
        // One character is enough because the levels run from 3 to 7; Warning gives "<4>".
        line += static_cast<char>('0' + static_cast<int>(level));
        line += '>';
    } else {
        const auto now = std::chrono::system_clock::now();
        const std::time_t t = std::chrono::system_clock::to_time_t(now);
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
            1000;
        // The date and time change once a second; localtime_r takes a lock of the C library,
        // so a busy server converts once per second and thread rather than once per line.
        thread_local std::time_t cached_second = -1;
        // Holds the 19 characters of date and time plus the terminator; being per thread, it needs
        // no lock.
        thread_local char cached[24];
        if (t != cached_second) {
            std::tm tm{};
            localtime_r(&t, &tm);
            std::strftime(cached, sizeof cached, "%Y-%m-%d %H:%M:%S", &tm);
            cached_second = t;
        }
        char stamp[40];
        std::snprintf(stamp, sizeof stamp, "%s.%03d ", cached, static_cast<int>(ms));
        line += stamp;
        line += log_level_name(level);
        line += ' ';
    }
    // One event, one line: a message that carries a line break cannot forge a second entry.
    for (char c : message) line += (c == '\n' || c == '\r') ? ' ' : c;
    return line;
}

void log(LogLevel level, std::string_view message) {
    if (!log_enabled(level)) return;
    std::string line = format_log_line(log_style(), level, message);
    line += '\n';
    // Only the output is serialised, not the formatting, so lines may appear slightly out of
    // timestamp order.
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

// The period runs from the last occurrence let through; held ones do not extend it. With a period
// of 10 s, calls at 0, 3, 7 and 12 s give pass, hold, hold, pass, the last with held_back 2. When
// the result is false, held_back is left untouched.
bool LogThrottle::pass(std::uint64_t& held_back) {
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(mutex_);
    if (last_ && now - *last_ < period_) {
        ++held_;
        return false;
    }
    last_ = now;
    held_back = held_;
    held_ = 0;
    return true;
}

}  // namespace quorvi::ops
