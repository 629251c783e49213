#pragma once

// A process's resident memory as Linux reports it, for benchmarks that measure what one call
// costs in memory.
#include <sys/types.h>

#include <fstream>
#include <string>
#include <string_view>

namespace quorvi::bench {

// Resets a process's peak resident size to its current one (Linux 4.0 and later).
inline void reset_peak_memory(pid_t pid) {
    std::ofstream("/proc/" + std::to_string(pid) + "/clear_refs") << "5";
}

// A figure of a process's /proc status in MB: "VmHWM:" (the peak resident size since start or
// the last reset), "VmRSS:".
inline double status_mb(pid_t pid, std::string_view field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with(field)) return std::stod(line.substr(field.size())) / 1024;
    }
    return 0;
}

}  // namespace quorvi::bench
