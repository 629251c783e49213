#pragma once

#include <optional>

#include "host/server_settings.h"
#include "module/db/pool.h"

namespace quorvi::host {

// What the database says of its connections: max_connections, and max_user_connections
// (0: no limit of its own). Nothing when the database could not be asked.
struct DatabaseLimits {
    unsigned max_connections = 0;
    unsigned max_user_connections = 0;
};

// The defaults for `cores` usable cores. The pool takes at most a quarter of the database's
// connections (of the user's, when that limit is lower), so that other servers of a cluster
// and the operator's tools still get theirs; without limits, MariaDB's default of 151 is
// assumed. Workers match the pool: a worker beyond it would only wait for a connection.
Sizing machine_sizing(unsigned cores, const std::optional<DatabaseLimits>& limits);

// Puts `sizing` into what Srv.ini left out of `settings`, and keeps it there for a reload.
void apply_sizing(ServerSettings& settings, const Sizing& sizing);

// Asks the database of `source` for its limits, within a few seconds; nothing when it cannot
// be reached (the server starts without its database, as it always has).
std::optional<DatabaseLimits> database_limits(const db::Pool::SettingsSource& source);

// The cores this process may run on (its affinity mask, which taskset and cgroups narrow),
// at least 1.
unsigned usable_cores();

}  // namespace quorvi::host
