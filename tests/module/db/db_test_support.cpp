/*
 * Creates one scratch database per test process on the first call to settings(), and registers a
 * GoogleTest environment that drops it after the tests. The helpers go through settings() too, so
 * any of them may be the first call.
 */
#include "db_test_support.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <mutex>

#include "test_db.h"

namespace quorvi::db::test {
namespace {

std::string scratch_name() {
    return "quorvi_db_" + std::to_string(::getpid());
}

class ScratchDatabase : public ::testing::Environment {
  public:
    void TearDown() override {
        if (!created) return;
        Connection conn(quorvi::test::test_db_settings(""));
        conn.execute("DROP DATABASE IF EXISTS " + scratch_name());
    }
    bool created = false;
};

// GoogleTest takes ownership of the environment and deletes it, so nothing here may delete this
// pointer.
ScratchDatabase* scratch =
    static_cast<ScratchDatabase*>(::testing::AddGlobalTestEnvironment(new ScratchDatabase));

}  // namespace

ConnectionSettings settings() {
    static std::once_flag once;
    std::call_once(once, [] {
        Connection conn(quorvi::test::test_db_settings(""));
        // Process ids are reused, so a database left behind by an interrupted run may already have
        // this name.
        conn.execute("DROP DATABASE IF EXISTS " + scratch_name());
        conn.execute("CREATE DATABASE " + scratch_name() + " CHARACTER SET utf8mb4");
        scratch->created = true;
    });
    ConnectionSettings s = quorvi::test::test_db_settings("");
    s.database = scratch_name();
    return s;
}

void admin_execute(const std::string& sql) {
    Connection conn(settings());
    conn.execute(sql);
}

long long count_rows(const std::string& table) {
    Connection conn(settings());
    return *conn.scalar("SELECT COUNT(*) FROM " + table).get_if<std::int64_t>();
}

}  // namespace quorvi::db::test
