/*
 * Loads the operator's share of Srv.ini into a WatchSettings, logs the settings in force as one
 * line and starts the admin listener. The loaded WatchSettings feeds both later steps: its level
 * and address appear in the log line, and its port decides whether start_admin builds a listener
 * at all. The listener pulls its figures through callbacks that hold references, so the controller
 * and the pool must outlive it. The database check opens a connection of its own, so a probe takes
 * no slot from the pool.
 */
#include "host/operations.h"

#include <INIReader.h>

#include <charconv>
#include <stdexcept>

#include "host/connection_definition.h"
#include "host/database.h"
#include "transport/log.h"

namespace quorvi::host {

WatchSettings load_watch_settings(const std::filesystem::path& path) {
    WatchSettings w;
    INIReader ini(path.string());
    // The reader reports -1 when the file could not be opened, which leaves every default in
    // place; a malformed line gives that line's number instead, and reading goes on with what was
    // parsed.
    if (ini.ParseError() == -1) return w;
    const std::string section = kOwnSection;
    // Returns the exception instead of throwing it, so each caller's throw stays visible as the
    // end of its path.
    auto refuse = [&](const char* key, const std::string& value, const std::string& why) {
        return std::invalid_argument("Srv.ini: [" + section + "] " + key + "=" + value + " " + why);
    };
    const std::string level = ini.Get(section, "LogLevel", "info");
    const auto known_level = ops::log_level_from_name(level);
    if (!known_level) {
        throw refuse("LogLevel", level, "is not one of error, warning, notice, info, debug");
    }
    w.log_level = *known_level;
    const std::string port = ini.Get(section, "AdminPort", "");
    if (!port.empty()) {
        unsigned v = 0;
        auto [p, ec] = std::from_chars(port.data(), port.data() + port.size(), v);
        // from_chars stops at the first character that is no digit, so the end check refuses
        // "90a", and the unsigned type refuses "-1". The range test has to come before the cast:
        // 70000 would otherwise be stored as 4464.
        if (ec != std::errc() || p != port.data() + port.size() || v > 65535)
            throw refuse("AdminPort", port, "is not a whole number from 0 to 65535");
        w.admin_port = static_cast<unsigned short>(v);
    }
    // Taken as text without a check; a value that is no IP address fails later, in start_admin.
    w.admin_address = ini.Get(section, "AdminAddress", w.admin_address);
    const std::string sample = ini.Get(section, "StatusSampleSeconds", "");
    if (!sample.empty()) {
        unsigned v = 0;
        auto [p, ec] = std::from_chars(sample.data(), sample.data() + sample.size(), v);
        // An empty value keeps the default, but 0 is refused, so the sampling interval is at least
        // one second.
        if (ec != std::errc() || p != sample.data() + sample.size() || v < 1 || v > 60)
            throw refuse("StatusSampleSeconds", sample, "is not a whole number from 1 to 60");
        w.status_sample = std::chrono::seconds(v);
    }
    return w;
}

namespace {

// "12 workers, ..." with where those Srv.ini leaves out came from.
std::string sizing_text(const ServerSettings& s) {
    std::string text = "pool " + std::to_string(s.db_pool_size) + " connections, " +
                       std::to_string(s.http.workers) + " workers, " +
                       std::to_string(s.http.io_threads) + " network threads";
    std::string given;
    // Pairs each flag with its key. With only Workers and NetworkThreads set in the file, given
    // becomes "Workers, NetworkThreads" and the pool is the one size that was derived.
    for (const auto& [set, key] :
         {std::pair{s.pool_given, "DbPoolSize"}, std::pair{s.workers_given, "Workers"},
          std::pair{s.network_threads_given, "NetworkThreads"}}) {
        if (set) given += std::string(given.empty() ? "" : ", ") + key;
    }
    // When all three sizes come from Srv.ini nothing was derived, so the whole parenthesis is left
    // out.
    if (!s.pool_given || !s.workers_given || !s.network_threads_given) {
        text += " (sized for " + std::to_string(s.machine.cores) + " usable cores and ";
        text += s.machine.database_allows > 0
                    ? "the database's " + std::to_string(s.machine.database_allows) + " connections"
                    : std::string("an unreachable database, assumed to allow 151 connections");
        if (!given.empty()) text += "; from Srv.ini: " + given;
        text += ")";
    }
    return text;
}

}  // namespace

void log_configuration(const ServerSettings& s, const WatchSettings& w,
                       const std::filesystem::path& ini) {
    std::string database;
    // A definitions file that cannot be read becomes part of the text, so this line is still
    // logged with the reason in place of the database.
    try {
        database = connection_source(s.connection_definitions)().describe();
    } catch (const std::exception& e) {
        database = std::string("unreadable (") + e.what() + ")";
    }
    std::string admin = "off";
    if (w.admin_port != 0) admin = w.admin_address + ":" + std::to_string(w.admin_port);
    log_line("configuration: settings " + ini.string() + ", port " + s.port_text + ", database " +
             database + " from " + s.connection_definitions.string() + ", " + sizing_text(s) +
             ", at most " + std::to_string(s.http.max_connections) + " connections, log level " +
             std::string(ops::log_level_name(w.log_level)) + ", admin listener " + admin);
}

std::function<std::string()> database_check(std::filesystem::path definitions) {
    auto source = connection_source(std::move(definitions));
    // std::function needs a copyable callable and a unique_ptr is not, hence the shared_ptr around
    // it; copies of the returned function share the one connection.
    auto kept = std::make_shared<std::unique_ptr<db::Connection>>();
    return [source, kept]() -> std::string {
        try {
            // Reuses the connection while it answers. A dead one is dropped before the next is
            // opened, so a failed attempt leaves kept empty and the following check starts afresh.
            if (*kept && (*kept)->ping()) return {};
            kept->reset();
            db::ConnectionSettings settings = source();
            // These replace the timeouts from the definitions, so an unresponsive database holds
            // up each of these steps for about a second.
            settings.connect_timeout = std::chrono::seconds(1);
            settings.read_timeout = std::chrono::seconds(1);
            settings.write_timeout = std::chrono::seconds(1);
            *kept = std::make_unique<db::Connection>(std::move(settings));
            return {};
        } catch (const db::Error& e) {
            return e.what();
        }
    };
}

std::unique_ptr<ops::AdminServer> start_admin(const ServerSettings& s, const WatchSettings& w,
                                              Controller& controller, db::Pool& pool) {
    if (w.admin_port == 0) return nullptr;
    ops::AdminSources sources;
    sources.gauges = [&controller, &pool] {
        ops::Gauges g;
        g.sessions = controller.sessions().size();
        g.open_connections = controller.server().open_connections();
        g.calls_in_progress = controller.server().calls_in_progress();
        const auto p = pool.stats();
        g.pool_size = p.size;
        g.pool_open = p.open;
        // Capped so that the result cannot fall below zero: with 3 open and 4 idle reported it
        // gives 0.
        g.pool_in_use = p.open - std::min(p.open, p.idle);
        const ops::PoolWaits& waits = ops::pool_waits();
        // Relaxed loads suffice because each counter stands alone; the four values need not belong
        // to the same instant.
        g.pool_waiting = waits.waiting.load(std::memory_order_relaxed);
        g.pool_waits = waits.waits.load(std::memory_order_relaxed);
        g.pool_wait_ns = waits.wait_ns.load(std::memory_order_relaxed);
        g.pool_timeouts = waits.timeouts.load(std::memory_order_relaxed);
        return g;
    };
    sources.database_check = database_check(s.connection_definitions);
    sources.history_interval = w.status_sample;
    auto admin = std::make_unique<ops::AdminServer>(std::move(sources));
    // If this throws, the unique_ptr destroys the server and the line below is not logged.
    admin->start(w.admin_address, w.admin_port);
    log_line("admin listener on " + w.admin_address + ":" + std::to_string(admin->port()) +
             " (/metrics, /health, /ready, status page at /)");
    return admin;
}

}  // namespace quorvi::host
