#pragma once

// The test database as the db library reaches it. Apart from test_env.h so that what links
// only the support (the benchmarks among them) need not link the db library.
#include <optional>
#include <string>

#include "module/db/settings.h"

namespace quorvi::test {

// The settings of TestDbEnv's database, or of `database` on the same server ("" for none).
db::ConnectionSettings test_db_settings(const std::optional<std::string>& database = {});

}  // namespace quorvi::test
