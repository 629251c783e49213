#pragma once

#include <filesystem>
#include <string>

#include "host/connection_definition.h"
#include "host/server_settings.h"
#include "module/db/pool.h"

namespace quorvi::host {

// The pool's connections come from the "QuorviCon" definition (or `name`), read again whenever
// a connection opens: a definition fixed while the server runs serves the next call.
db::Pool::SettingsSource connection_source(std::filesystem::path definitions,
                                           std::string name = kConnectionName);

db::PoolOptions pool_options(const ServerSettings& s);

}  // namespace quorvi::host
