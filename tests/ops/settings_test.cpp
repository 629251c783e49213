// The log's levels and line formats, and the settings that choose them and the admin listener.
#include <gtest/gtest.h>

#include <fstream>

#include "host/operations.h"
#include "ops/logger.h"
#include "process.h"
#include "std_regex.h"
#include "transport/call_log.h"

namespace quorvi {
namespace {

using ops::LogLevel;

// The whole name has to match: neither the short form "warn" nor a trailing space is accepted, and
// an unknown name gives an empty optional instead of a default level.
TEST(LogLevels, NamesInAnyCaseAndNothingElse) {
    struct Case {
        const char* name;
        std::optional<LogLevel> level;
    };
    for (const Case& c : std::vector<Case>{{"error", LogLevel::Error},
                                           {"WARNING", LogLevel::Warning},
                                           {"Notice", LogLevel::Notice},
                                           {"info", LogLevel::Info},
                                           {"debug", LogLevel::Debug},
                                           {"warn", std::nullopt},
                                           {"", std::nullopt},
                                           {"info ", std::nullopt}}) {
        EXPECT_EQ(ops::log_level_from_name(c.name), c.level) << c.name;
    }
}

TEST(LogLevels, ChangeWhileRunning) {
    // The level is shared by the whole process, so the test puts the old one back for those that
    // run after it. The checks are EXPECT rather than ASSERT, so a failed one does not skip the
    // restore.
    const LogLevel before = ops::log_level();
    ops::set_log_level(LogLevel::Warning);
    EXPECT_TRUE(ops::log_enabled(LogLevel::Error));
    EXPECT_TRUE(ops::log_enabled(LogLevel::Warning));
    EXPECT_FALSE(ops::log_enabled(LogLevel::Info));
    ops::set_log_level(LogLevel::Debug);
    EXPECT_TRUE(ops::log_enabled(LogLevel::Debug));
    ops::set_log_level(before);
}

TEST(LogLines, StampedForAFileAndPrioritisedForTheJournal) {
    // The journal style starts with the syslog priority in angle brackets, 4 for a warning and 3
    // for an error, and leaves the time to the journal.
    EXPECT_EQ(ops::format_log_line(ops::LogStyle::Journal, LogLevel::Warning, "pool exhausted"),
              "<4>pool exhausted");
    // regex_match has to cover the whole line, so this also shows that the formatted text carries
    // no line feed of its own.
    EXPECT_TRUE(
        std::regex_match(ops::format_log_line(ops::LogStyle::Stamped, LogLevel::Info, "call x"),
                         std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} info call x)")));
    // A line break inside a message cannot start a forged line.
    EXPECT_EQ(ops::format_log_line(ops::LogStyle::Journal, LogLevel::Error, "a\nb\r\nc"),
              "<3>a b  c");
}

// Times are converted to milliseconds with two decimals: 12345 us is 12.345 ms, shown as 12.35,
// and 2500000 ns of database time is 2.50. Of the session only the last six characters are shown,
// 726531.
TEST(LogLines, ACallShowsItsFiguresAndOnlyTheEndOfItsSession) {
    ops::RequestRecord r;
    r.method_name = "GetGenerico";
    r.status = 500;
    r.bytes_in = 120;
    r.bytes_out = 88;
    r.took = std::chrono::microseconds(12345);
    r.tally.rows = 0;
    r.tally.db_ns = 2500000;
    r.tally.db_error = 1146;
    EXPECT_EQ(transport::request_line(r, "2931736213.1811391718.3391726531"),
              "call session=726531 method=GetGenerico status=500 rows=0 in=120 out=88 "
              "ms=12.35 db_ms=2.50 db_error=1146");
    // Without a method name the line begins with "request" instead of "call", missing names become
    // "-", and db_error is left out when there was no error.
    ops::RequestRecord page;
    page.status = 200;
    page.bytes_in = 40;
    page.bytes_out = 180;
    EXPECT_EQ(transport::request_line(page, ""),
              "request session=- method=- status=200 rows=0 in=40 out=180 ms=0.00 db_ms=0.00");
}

class OwnSettings : public ::testing::Test {
  protected:
    // Each load replaces the whole file, so nothing carries over from an earlier one. The stream
    // is a temporary that closes at the end of its statement, which puts the text on disk before
    // the settings are read. `own` comes last, so its lines belong to [Servidor].
    host::WatchSettings load(const std::string& own) {
        std::ofstream(scratch_.path() / "Srv.ini") << "[KVT]\nPorta=8080\n[Servidor]\n" << own;
        return host::load_watch_settings(scratch_.path() / "Srv.ini");
    }
    test::ScratchDir scratch_;
};

// An empty section must give every default; the second load then sets all four, with an IPv6
// address and 60, the highest sample period allowed.
TEST_F(OwnSettings, LogLevelAndAdminListenerHaveQuietDefaults) {
    const auto s = load("");
    EXPECT_EQ(s.log_level, LogLevel::Info);
    EXPECT_EQ(s.admin_port, 0);
    EXPECT_EQ(s.admin_address, "127.0.0.1");
    EXPECT_EQ(s.status_sample, std::chrono::seconds(5));
    const auto t =
        load("LogLevel=Debug\nAdminPort=9187\nAdminAddress=::1\nStatusSampleSeconds=60\n");
    EXPECT_EQ(t.log_level, LogLevel::Debug);
    EXPECT_EQ(t.admin_port, 9187);
    EXPECT_EQ(t.admin_address, "::1");
    EXPECT_EQ(t.status_sample, std::chrono::seconds(60));
}

TEST_F(OwnSettings, NonsenseIsRefusedByName) {
    struct Case {
        const char* line;
        const char* message;
    };
    for (const Case& c : std::vector<Case>{
             {"LogLevel=chatty",
              "Srv.ini: [Servidor] LogLevel=chatty is not one of error, warning, notice, info, "
              "debug"},
             {"AdminPort=70000",
              "Srv.ini: [Servidor] AdminPort=70000 is not a whole number from 0 to 65535"},
             {"StatusSampleSeconds=0",
              "Srv.ini: [Servidor] StatusSampleSeconds=0 is not a whole number from 1 to 60"},
             {"StatusSampleSeconds=2.5",
              "Srv.ini: [Servidor] StatusSampleSeconds=2.5 is not a whole number from 1 to 60"},
         }) {
        try {
            load(std::string(c.line) + "\n");
            // ADD_FAILURE records the failure and goes on, so the remaining cases still run.
            ADD_FAILURE() << c.line << " was accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

}  // namespace
}  // namespace quorvi
