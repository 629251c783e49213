// The server executable as an operator runs it: settings file, signals, exit codes.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>

#include "http_client.h"
#include "process.h"
#include "test_env.h"
#include "wait.h"

namespace quorvi {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::kPatience;
using test::read_file;
using test::ServerProcess;
using test::write_server_settings;

// Starts the server executable in a scratch directory and judges it by its answers, log and exit
// status. A test writes the settings, starts ServerProcess on that directory, waits for it to
// listen, then signals it and collects the status. Where the start must fail there is no wait for
// listening and the status has to be 1; one test leaves the settings out to see them created.
class Process : public ::testing::Test {
  protected:
    test::ScratchDir scratch_;
    const fs::path& dir_ = scratch_.path();
};

TEST_F(Process, ServesAndStopsCleanlyOnEitherSignal) {
    for (int sig : {SIGTERM, SIGINT}) {
        // Written anew for each signal and before the process starts, because the server reads its
        // port at start.
        const auto port = write_server_settings(dir_);
        ServerProcess p(dir_);
        ASSERT_TRUE(p.wait_listening()) << p.log();
        EXPECT_EQ(test::HttpClient(port).request("GET", "/datasnap/rest/TSM/EchoString/x/").body,
                  R"({"result":["x"]})");
        p.signal(sig);
        EXPECT_EQ(p.wait_exit(kPatience), 0) << p.log();
        EXPECT_NE(p.log().find("stopped"), std::string::npos);
    }
}

TEST_F(Process, ASecondProcessStartsAndFailsToBind) {
    const auto port = write_server_settings(dir_);
    ServerProcess first(dir_);
    ASSERT_TRUE(first.wait_listening()) << first.log();
    // Its own directory gives the second process its own settings file, so the two collide on the
    // port and not on files.
    const fs::path other = dir_ / "other";
    fs::create_directories(other);
    write_server_settings(other, std::to_string(port));
    ServerProcess second(other);
    EXPECT_EQ(second.wait_exit(kPatience), 1);
    EXPECT_NE(second.log().find("bind failed"), std::string::npos) << second.log();
    // The first one never noticed.
    EXPECT_EQ(test::HttpClient(port).request("GET", "/").status, 200u);
    first.signal(SIGTERM);
    EXPECT_EQ(first.wait_exit(kPatience), 0);
}

TEST_F(Process, APortThatIsNotANumberIsReportedAndNothingListens) {
    // The leading digits matter: a parser that stopped at the x would accept this as 80.
    write_server_settings(dir_, "80x");
    ServerProcess p(dir_);
    EXPECT_EQ(p.wait_exit(kPatience), 1);
    EXPECT_NE(p.log().find("'80x' is not a valid integer value"), std::string::npos) << p.log();
}

TEST_F(Process, AMissingSettingsFileIsCreatedWithTheDefaultPort) {
    ServerProcess p(dir_);
    // Port 8080 may be taken on this machine; the file is written before binding either way.
    EXPECT_TRUE(test::wait_until([&] {
        return read_file(dir_ / "Srv.ini") == "[KVT]\nPorta=8080\n";
    })) << read_file(dir_ / "Srv.ini");
    p.signal(SIGTERM);
    // Status 0 and status 1 both pass, since the outcome depends on whether 8080 was free.
    EXPECT_NE(p.wait_exit(kPatience), -1);
}

}  // namespace
}  // namespace quorvi
