#pragma once

// The database of bench/on_db.sh, as its environment names it.
#include <cstdlib>

#include "module/db/settings.h"

namespace quorvi::bench {

// `character_set` is the connections' (utf8mb4, the wide text form, unless told otherwise).
inline db::ConnectionSettings db_settings(const char* character_set = "utf8mb4") {
    db::ConnectionSettings s;
    s.host = "127.0.0.1";
    s.port = static_cast<unsigned>(std::atoi(std::getenv("QUORVI_TEST_DB_PORT")));
    s.user = std::getenv("QUORVI_TEST_DB_USER");
    s.password = std::getenv("QUORVI_TEST_DB_PASSWORD");
    s.database = std::getenv("QUORVI_TEST_DB_NAME");
    s.character_set = character_set;
    return s;
}

}  // namespace quorvi::bench
