#pragma once

#include <string>

#include "module/db/connection.h"
#include "module/db/settings.h"

namespace quorvi::db::test {

// Settings for the throwaway server, pointing at a database of this test process's own
// (created on first use, dropped at exit) so that test programs running side by side never
// meet each other's tables.
ConnectionSettings settings();

// Runs a statement on a connection of its own, outside whatever the test is doing.
void admin_execute(const std::string& sql);

// Number of rows in `table` of the test database, counted on a connection of its own.
long long count_rows(const std::string& table);

}  // namespace quorvi::db::test
