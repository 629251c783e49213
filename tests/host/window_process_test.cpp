// Which face the server executable shows: the control window on a display, none without one.
// Runs on a virtual display of its own (Xvfb); some cases take DISPLAY away.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "http_client.h"
#include "process.h"
#include "server_log.h"
#include "test_env.h"
#include "wait.h"

namespace quorvi {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::kPatience;
using test::ServerProcess;

// The display a server is given: the virtual one, none, or one that does not exist.
enum class Display { Virtual, None, Gone };

// The server's environment for the display.
test::Environment environment(Display display) {
    // An empty result changes nothing, so the server gets the DISPLAY that SetUp has checked;
    // nullopt takes the variable away.
    switch (display) {
        case Display::Virtual:
            return {};
        case Display::None:
            return {{"DISPLAY", std::nullopt}};
        case Display::Gone:
            return {{"DISPLAY", ":9999"}};
    }
    // The switch handles the three enumerators; this return is for the compiler, which must allow
    // for other values of the enum.
    return {};
}

class WindowProcess : public ::testing::Test {
  protected:
    // A fatal failure in SetUp keeps the test body from running, so without a display the cases
    // stop here with the hint instead of failing one by one further on.
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr)
            << "run on a virtual display: on_virtual_display.sh";
        port_ = test::write_server_settings(dir_);
    }
    test::ScratchDir scratch_;
    // Bound to the path inside scratch_, so scratch_ must stay declared before it.
    const fs::path& dir_ = scratch_.path();
    unsigned short port_ = 0;
};

TEST_F(WindowProcess, OnADisplayTheWindowStartsTheListenerAfterItsDelay) {
    // On a display, giving no option and asking for the window must lead to the same behaviour.
    for (const std::vector<std::string>& options : {std::vector<std::string>{}, {"--window"}}) {
        SCOPED_TRACE(options.empty() ? "no option" : options[0]);
        ServerProcess server(dir_, options, environment(Display::Virtual));
        const auto waited = server.wait_listening();
        ASSERT_TRUE(waited) << server.log();
        EXPECT_GE(*waited, 1500ms);  // the process's own start-up is not counted
        EXPECT_EQ(test::HttpClient(port_).request("GET", "/datasnap/rest/TSM/EchoString/w").body,
                  R"({"result":["w"]})");
        // SIGTERM must be an orderly end even with the window open: status 0 and a last word in
        // the log, not death by signal.
        server.signal(SIGTERM);
        EXPECT_EQ(server.wait_exit(kPatience), 0) << server.log();
        EXPECT_NE(server.log().find("stopped"), std::string::npos) << server.log();
    }
}

TEST_F(WindowProcess, WithoutAUsableDisplayTheServerRunsHeadless) {
    for (const Display display : {Display::None, Display::Gone}) {
        SCOPED_TRACE(display == Display::None ? "no display" : "a display that is gone");
        ServerProcess server(dir_, {}, environment(display));
        ASSERT_TRUE(server.wait_listening()) << server.log();
        // Compares two truths: the message must appear when DISPLAY names a display that is gone,
        // and must not appear when there is no DISPLAY at all.
        EXPECT_EQ(server.log().find("cannot open display :9999; running without the control "
                                    "window") != std::string::npos,
                  display == Display::Gone)
            << server.log();
        // Headless, SIGHUP reloads the settings; beside the window it would end the process.
        server.signal(SIGHUP);
        // The signal is handled at some later moment, so the log is watched rather than read once.
        EXPECT_TRUE(test::wait_for_log(server, "settings reloaded", 1)) << server.log();
        // The listener must still answer after the reload.
        EXPECT_EQ(test::HttpClient(port_).request("GET", "/datasnap/rest/TSM/EchoString/h").body,
                  R"({"result":["h"]})");
        server.signal(SIGINT);
        EXPECT_EQ(server.wait_exit(kPatience), 0) << server.log();
    }
}

TEST_F(WindowProcess, AWindowThatCannotBeShownIsRefused) {
    struct Case {
        std::vector<std::string> options;
        Display display;
        std::string message;
    };
    // The last case has a working display, so its refusal can come only from the two options
    // together.
    const Case cases[] = {
        {{"--window"}, Display::None, "--window needs a display"},
        {{"--window"}, Display::Gone, "--window: cannot open display :9999"},
        {{"--window", "--headless"},
         Display::Virtual,
         "--window and --headless exclude each other"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        ServerProcess server(dir_, c.options, environment(c.display));
        // Nothing waits for a listener here: the process must end by itself, with status 2 rather
        // than a fall back to headless.
        EXPECT_EQ(server.wait_exit(kPatience), 2);
        EXPECT_NE(server.log().find(c.message), std::string::npos) << server.log();
    }
}

// The window is a module of its own: a server installed without it still serves, headless.
TEST_F(WindowProcess, WithoutTheWindowModuleTheServerRunsHeadless) {
    // This directory holds the executable and nothing else, so the module is not found beside it.
    const fs::path alone = dir_ / "alone";
    fs::create_directories(alone);
    fs::copy_file(test::bin_dir() / "srvquorvi", alone / "srvquorvi");
    // Srv.ini lies in dir_ and not beside the copied executable, so its path is given outright.
    const std::vector<std::string> ini = {"--ini", (dir_ / "Srv.ini").string()};
    {
        // Asking for the window by option turns the missing module from a notice into a refusal.
        // The block ends this process's object before the second server starts.
        test::ChildProcess refused(alone / "srvquorvi", {ini[0], ini[1], "--window"},
                                   dir_ / "refused.out", dir_ / "refused.err");
        EXPECT_EQ(refused.wait_exit(kPatience), 2);
        EXPECT_NE(test::read_file(dir_ / "refused.err")
                      .find("--window: the control window module (libquorvi_window.so) is not "
                            "installed beside the server"),
                  std::string::npos)
            << test::read_file(dir_ / "refused.err");
    }
    test::ChildProcess server(alone / "srvquorvi", ini, dir_ / "server.out", dir_ / "server.err");
    std::string log;
    EXPECT_TRUE(test::wait_until([&] {
        // Read afresh on each try into a variable outside the lambda, so that the last text
        // remains for the checks that follow.
        log = test::read_file(dir_ / "server.err");
        return log.find("listening on port") != std::string::npos;
    })) << log;
    // log is the text as it stood when the listening line was first seen, so this passes only if
    // the notice was written by then.
    EXPECT_NE(log.find("is not installed beside the server; running without the control window"),
              std::string::npos)
        << log;
    EXPECT_EQ(test::HttpClient(port_).request("GET", "/datasnap/rest/TSM/EchoString/m").body,
              R"({"result":["m"]})");
    server.signal(SIGTERM);
    EXPECT_EQ(server.wait_exit(kPatience), 0);
}

}  // namespace
}  // namespace quorvi
