#include "log.h"

#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>

namespace quorvi {

void log_line(std::string_view message) {
    static std::mutex mutex;
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
    std::lock_guard lock(mutex);
    std::fprintf(stderr, "%s %.*s\n", stamp, static_cast<int>(message.size()), message.data());
    std::fflush(stderr);
}

}  // namespace quorvi
