// A database restart between two calls of one session: the next call works, on a new
// connection, without a new session.
#include <gtest/gtest.h>

#include <cstdlib>

#include "module_fixture.h"
#include "test_env.h"

namespace quorvi::test {
namespace {

void restart_database() {
    const auto& e = TestDbEnv::get();
    const std::string cmd = ". '" + (source_dir() / "scripts/db.sh").string() + "' && db_stop '" +
                            e.data_dir + "' && db_start '" + e.data_dir + "' " +
                            std::to_string(e.port) + " >/dev/null";
    ASSERT_EQ(std::system(("bash -c \"" + cmd + "\"").c_str()), 0);
}

using Restart = ServerFixture;

TEST_F(Restart, TheNextCallOfTheSessionWorks) {
    HttpClient c(port_);
    const std::string q = "/datasnap/rest/TSM/GetGenerico/SELECT+CONNECTION_ID()+AS+C/";
    auto before = c.call(q);
    ASSERT_EQ(before.status, 200u) << before.body;
    const auto id_before = datasets_of(before)[0].row(0).original()[0].as_int64();
    restart_database();
    // The pooled connection died with the server; it is noticed before use and replaced.
    auto after = c.call(q);
    ASSERT_EQ(after.status, 200u) << after.body;
    EXPECT_EQ(after.session(), before.session());
    EXPECT_NE(datasets_of(after)[0].row(0).original()[0].as_int64(), id_before);
}

}  // namespace
}  // namespace quorvi::test
