/*
 * Derives thread and pool sizes from the core count and the database's connection limits, then
 * fills in the settings the operator left open. Both inputs have a fallback, one core or no
 * limits, so a failed query does not stop the sizing.
 */
#include "host/machine_sizing.h"

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <exception>

namespace quorvi::host {

Sizing machine_sizing(unsigned cores, const std::optional<DatabaseLimits>& limits) {
    constexpr unsigned kAssumedMaxConnections = 151;
    // A call spends most of its time waiting for the database.
    constexpr unsigned kCallsPerCore = 4;
    constexpr unsigned kFewestConnections = 8;
    constexpr unsigned kMostConnections = 256;
    constexpr unsigned kMostNetworkThreads = 64;
    cores = std::max(1u, cores);

    unsigned allowed = kAssumedMaxConnections;
    if (limits && limits->max_connections > 0) allowed = limits->max_connections;
    if (limits && limits->max_user_connections > 0)
        allowed = std::min(allowed, limits->max_user_connections);

    Sizing s;
    s.cores = cores;
    // Recorded only when the database answered, so the assumed 151 is not passed off as its limit.
    if (limits) s.database_allows = allowed;
    s.network_threads = std::min(cores, kMostNetworkThreads);
    s.pool = std::clamp(cores * kCallsPerCore, kFewestConnections, kMostConnections);
    // With 151 connections the cap is 151 / 4 = 37: 8 cores ask for 32 and get it, 16 ask for 64
    // and get 37. The floor of 1 covers limits below 4, whose quarter is 0.
    s.pool = std::max(1u, std::min(s.pool, allowed / 4));
    s.workers = s.pool;
    return s;
}

void apply_sizing(ServerSettings& settings, const Sizing& sizing) {
    if (!settings.network_threads_given) settings.http.io_threads = sizing.network_threads;
    if (!settings.workers_given) settings.http.workers = sizing.workers;
    if (!settings.pool_given) settings.db_pool_size = sizing.pool;
    settings.machine = sizing;
}

std::optional<DatabaseLimits> database_limits(const db::Pool::SettingsSource& source) {
    try {
        db::ConnectionSettings settings = source();
        settings.connect_timeout = std::chrono::seconds(3);
        settings.read_timeout = std::chrono::seconds(3);
        settings.write_timeout = std::chrono::seconds(3);
        db::Connection c(std::move(settings));
        const auto number = [&](const char* sql) {
            const auto v = c.scalar(sql).int64_or(0);
            // The clamp keeps the cast in range; a negative value becomes 0, which the sizing
            // reads as no limit given.
            return static_cast<unsigned>(std::clamp<std::int64_t>(v, 0, 1 << 30));
        };
        return DatabaseLimits{number("SELECT @@max_connections"),
                              number("SELECT @@max_user_connections")};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

unsigned usable_cores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // The call fails, for one, when the kernel's CPU mask is larger than cpu_set_t; one core is
    // assumed then.
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
}

}  // namespace quorvi::host
