#pragma once

#include <filesystem>

#include "host/controller.h"
#include "host/operations.h"
#include "host/server_settings.h"

namespace quorvi::host {

// Reads `ini` again (as SIGHUP asks) and applies what is safe to change while serving; see
// apply_reloaded_settings. A file with a bad value, or a users file that cannot be read,
// changes nothing: the server keeps running as it was and says why in one log line.
void reload_settings(const std::filesystem::path& ini, ServerSettings& current,
                     WatchSettings& current_watch, Controller& controller);

// The one place where re-read settings take effect. Applied at once: MaxBodyBytes,
// HeaderTimeoutSeconds, BodyTimeoutSeconds, WriteTimeoutSeconds, MaxConnections,
// AllowedNetworks, UsersFile (read again) and LogLevel. Every other setting needs a restart; one
// that changed is named in the log line, and `current` keeps its running value. Throws
// std::runtime_error, having changed nothing, when the users file cannot be read.
void apply_reloaded_settings(const ServerSettings& fresh, const WatchSettings& fresh_watch,
                             ServerSettings& current, WatchSettings& current_watch,
                             Controller& controller);

}  // namespace quorvi::host
