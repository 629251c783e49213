#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "host/controller.h"
#include "host/server_settings.h"
#include "module/db/pool.h"
#include "ops/admin_server.h"
#include "ops/logger.h"

// What the operator sees of the process besides its calls: the log's level, the
// configuration line at start and the admin listener.
namespace quorvi::host {

// The settings of the log and the admin listener, in [Servidor] of Srv.ini beside the others.
struct WatchSettings {
    ops::LogLevel log_level = ops::LogLevel::Info;  // LogLevel
    unsigned short admin_port = 0;                  // AdminPort; 0: no admin listener
    std::string admin_address = "127.0.0.1";        // AdminAddress
    std::chrono::seconds status_sample{5};          // StatusSampleSeconds
};

// Reads path as load_server_settings does: a missing file or key gives the default, a value
// that is present but wrong fails with std::invalid_argument naming it. A reload of the
// settings applies a new level with ops::set_log_level; the listener needs a restart.
WatchSettings load_watch_settings(const std::filesystem::path& path);

// One line with the settings in force: where they came from, the port, the database (never
// its password), the limits, the log level and the admin listener.
void log_configuration(const ServerSettings& s, const WatchSettings& w,
                       const std::filesystem::path& ini);

// Checks the database on a connection of its own, opened with one-second timeouts and kept
// between checks: empty when it answers, else why not. Not thread-safe: one caller at a time.
std::function<std::string()> database_check(std::filesystem::path definitions);

// The admin listener on AdminAddress:AdminPort, reading the controller's and the pool's
// figures; null when AdminPort is 0. Throws std::system_error when it cannot bind and
// std::invalid_argument for an AdminAddress that is not an IP address.
std::unique_ptr<ops::AdminServer> start_admin(const ServerSettings& s, const WatchSettings& w,
                                              Controller& controller, db::Pool& pool);

}  // namespace quorvi::host
