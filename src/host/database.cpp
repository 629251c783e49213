/*
 * Maps the connection definition and the server settings onto the types the connection pool takes.
 */
#include "host/database.h"

#include "host/connection_definition.h"

namespace quorvi::host {

db::Pool::SettingsSource connection_source(std::filesystem::path definitions, std::string name) {
    // The closure owns its path and name because it outlives this call. The file is read when it
    // is invoked, so a missing definition throws there, not here.
    return [definitions = std::move(definitions), name = std::move(name)] {
        const ConnectionDefinition d = load_connection_definition(definitions, name);
        db::ConnectionSettings s;
        s.host = d.server;
        s.port = d.port;
        s.database = d.database;
        s.user = d.user_name;
        s.password = d.password;
        s.character_set = d.character_set;
        return s;
    };
}

db::PoolOptions pool_options(const ServerSettings& s) {
    db::PoolOptions o;
    o.size = s.db_pool_size;
    o.borrow_timeout = s.db_pool_wait;
    o.ping_after_idle = s.db_idle_check;
    return o;
}

}  // namespace quorvi::host
