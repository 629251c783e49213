// Which face the server executable shows: the control window on a display, none without one.
// Runs on a virtual display of its own (Xvfb); some cases take DISPLAY away.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio.hpp>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "http_client.h"
#include "test_env.h"

namespace quorvi {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::free_port;
using test::read_file;
using Clock = std::chrono::steady_clock;

// The display a server is given: the virtual one, none, or one that does not exist.
enum class Display { Virtual, None, Gone };

// The server in a folder of its own, with the options given and stderr kept in a file.
class Server {
  public:
    Server(const fs::path& dir, std::vector<std::string> options, Display display)
        : log_(dir / "stderr.log") {
        options.insert(options.begin(), {"--ini", (dir / "Srv.ini").string()});
        fs::remove(log_);  // a previous run's lines must not count
        pid_ = ::fork();
        if (pid_ != 0) return;
        std::freopen(log_.c_str(), "w", stderr);
        if (display != Display::Virtual) ::unsetenv("DISPLAY");
        if (display == Display::Gone) ::setenv("DISPLAY", ":9999", 1);
        const std::string exe = (test::bin_dir() / "srvquorvi").string();
        std::vector<char*> argv{const_cast<char*>(exe.c_str())};
        for (auto& o : options) argv.push_back(o.data());
        argv.push_back(nullptr);
        ::execv(exe.c_str(), argv.data());
        std::_Exit(127);
    }
    ~Server() {
        if (!exited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    // The exit status once the process ended within the time, or -1.
    int wait_exit(std::chrono::milliseconds limit) {
        for (const auto until = Clock::now() + limit; Clock::now() < until;) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(20ms);
        }
        return -1;
    }
    // How long it took until the log said the listener is up, or nothing within the limit.
    std::optional<std::chrono::milliseconds> time_to_listen(std::chrono::milliseconds limit) {
        const auto started = Clock::now();
        while (Clock::now() - started < limit) {
            if (log().find("listening on port") != std::string::npos) {
                return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() -
                                                                             started);
            }
            std::this_thread::sleep_for(20ms);
        }
        return std::nullopt;
    }
    void signal(int sig) { ::kill(pid_, sig); }
    std::string log() const { return read_file(log_); }

  private:
    fs::path log_;
    pid_t pid_ = -1;
    bool exited_ = false;
};

class WindowProcess : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr)
            << "run on a virtual display: on_virtual_display.sh";
        dir_ = fs::temp_directory_path() /
               ("quorvi-winproc-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        port_ = free_port();
        std::ofstream(dir_ / "Srv.ini") << "[KVT]\nPorta=" << port_ << "\n";
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
    unsigned short port_ = 0;
};

TEST_F(WindowProcess, OnADisplayTheWindowStartsTheListenerAfterItsDelay) {
    for (const std::vector<std::string>& options : {std::vector<std::string>{}, {"--window"}}) {
        SCOPED_TRACE(options.empty() ? "no option" : options[0]);
        Server server(dir_, options, Display::Virtual);
        const auto waited = server.time_to_listen(15s);
        ASSERT_TRUE(waited) << server.log();
        EXPECT_GE(*waited, 1500ms);  // the process's own start-up is not counted
        EXPECT_EQ(test::HttpClient(port_).request("GET", "/datasnap/rest/TSM/EchoString/w").body,
                  R"({"result":["w"]})");
        server.signal(SIGTERM);
        EXPECT_EQ(server.wait_exit(10s), 0) << server.log();
        EXPECT_NE(server.log().find("stopped"), std::string::npos) << server.log();
    }
}

TEST_F(WindowProcess, WithoutAUsableDisplayTheServerRunsHeadless) {
    for (const Display display : {Display::None, Display::Gone}) {
        SCOPED_TRACE(display == Display::None ? "no display" : "a display that is gone");
        Server server(dir_, {}, display);
        const auto waited = server.time_to_listen(10s);
        ASSERT_TRUE(waited) << server.log();
        EXPECT_LT(*waited, 1500ms);
        EXPECT_EQ(server.log().find("cannot open display :9999; running without the control "
                                    "window") != std::string::npos,
                  display == Display::Gone)
            << server.log();
        server.signal(SIGINT);
        EXPECT_EQ(server.wait_exit(10s), 0) << server.log();
    }
}

TEST_F(WindowProcess, AWindowThatCannotBeShownIsRefused) {
    struct Case {
        std::vector<std::string> options;
        Display display;
        std::string message;
    };
    const Case cases[] = {
        {{"--window"}, Display::None, "--window needs a display"},
        {{"--window"}, Display::Gone, "--window: cannot open display :9999"},
        {{"--window", "--headless"},
         Display::Virtual,
         "--window and --headless exclude each other"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        Server server(dir_, c.options, c.display);
        EXPECT_EQ(server.wait_exit(10s), 2);
        EXPECT_NE(server.log().find(c.message), std::string::npos) << server.log();
    }
}

}  // namespace
}  // namespace quorvi
