// Restarts the shared test server, so ctest runs it alone (RUN_SERIAL).

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "db_test_support.h"
#include "module/db/pool.h"
#include "test_env.h"

namespace quorvi::db {
namespace {

// Stops and starts the server in one shell, with the same data directory and port. Tables
// therefore outlive the restart, and the settings a pool already holds still lead to the server.
// The `&&` chain gives a non-zero status if any step fails.
void restart_server() {
    const auto& env = quorvi::test::TestDbEnv::get();
    const std::string script = (quorvi::test::source_dir() / "scripts" / "db.sh").string();
    const std::string command = "bash -c '. \"" + script + "\" && db_stop \"" + env.data_dir +
                                "\" && db_start \"" + env.data_dir + "\" " +
                                std::to_string(env.port) + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

TEST(PoolRestart, TheNextLeaseWorksAndNothingIsReplayed) {
    test::admin_execute("CREATE TABLE restart_rows (v INT) ENGINE=InnoDB");
    PoolOptions options;
    options.size = 2;
    Pool pool(test::settings(), options);
    {
        Lease idle = pool.borrow();  // stays in the pool across the restart
        idle->scalar("SELECT 1");
    }
    Lease held = pool.borrow();
    held->execute("INSERT INTO restart_rows VALUES (1)");
    ASSERT_EQ(pool.stats().open, 1u);  // the same connection came back

    restart_server();

    try {
        // The lease ran a statement before the restart, so it must report the loss and not move to
        // a new connection.
        held->execute("INSERT INTO restart_rows VALUES (2)");
        FAIL() << "a statement on the connection from before the restart succeeded";
    } catch (const ConnectionError& e) {
        EXPECT_TRUE(is_connection_lost(e.code())) << e.code() << " " << e.what();
    }
    // The lease stays broken even though the server is up again; only a new borrow gets a working
    // connection.
    EXPECT_THROW(held->execute("INSERT INTO restart_rows VALUES (3)"), ConnectionError);
    held.release();

    // Both slots serve again, with fresh connections.
    Lease a = pool.borrow();
    Lease b = pool.borrow();
    // Only the row from before the restart is there, so neither failed insert was sent again.
    EXPECT_EQ(a->scalar("SELECT COUNT(*) FROM restart_rows"), Value(1));
    // SUM over an INT column is a DECIMAL in MySQL, hence the Decimal and not the integer 1.
    EXPECT_EQ(b->scalar("SELECT SUM(v) FROM restart_rows"), Value(Decimal{"1"}));
    EXPECT_EQ(pool.stats().open, 2u);
}

TEST(PoolRestart, AnIdleConnectionIsReplacedWithoutAFailedCall) {
    PoolOptions options;
    options.size = 1;
    Pool pool(test::settings(), options);
    // The temporary lease ends here, which leaves the connection idle when the server stops.
    pool.borrow()->scalar("SELECT 1");
    restart_server();
    Lease lease = pool.borrow();
    EXPECT_EQ(lease->scalar("SELECT 5"), Value(5));
    EXPECT_EQ(pool.stats().dropped, 1u);
}

}  // namespace
}  // namespace quorvi::db
