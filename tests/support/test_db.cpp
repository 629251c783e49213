/*
 * Turns the environment's description of the test database into connection settings, with the
 * database name replaced when the caller gives one.
 */
#include "test_db.h"

#include "test_env.h"

namespace quorvi::test {

db::ConnectionSettings test_db_settings(const std::optional<std::string>& database) {
    const auto& e = TestDbEnv::get();
    db::ConnectionSettings s;
    s.host = e.host;
    s.port = e.port;
    s.user = e.user;
    s.password = e.password;
    s.database = database.value_or(e.database);
    s.character_set = "utf8mb4";
    return s;
}

}  // namespace quorvi::test
