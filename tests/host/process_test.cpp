// The server executable as an operator runs it: settings file, signals, exit codes.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio.hpp>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "http_client.h"
#include "test_env.h"

namespace quorvi {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::free_port;
using test::read_file;

// One server process with its own folder and its stderr captured.
class ServerProcess {
  public:
    explicit ServerProcess(const fs::path& dir) : dir_(dir) {
        fs::remove(dir / "stderr.log");
        pid_ = ::fork();
        if (pid_ == 0) {
            const std::string log = (dir / "stderr.log").string();
            std::freopen(log.c_str(), "w", stderr);
            const std::string exe = (test::bin_dir() / "srvquorvi").string();
            const std::string ini = (dir / "Srv.ini").string();
            ::execl(exe.c_str(), exe.c_str(), "--ini", ini.c_str(), "--headless", nullptr);
            std::_Exit(127);
        }
    }
    ~ServerProcess() {
        if (pid_ > 0 && !exited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    // The exit status once the process ended within the time, or -1.
    int wait_exit(std::chrono::milliseconds limit) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < until) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(20ms);
        }
        return -1;
    }
    void signal(int sig) { ::kill(pid_, sig); }
    std::string log() const { return read_file(dir_ / "stderr.log"); }
    bool wait_listening(std::chrono::milliseconds limit) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < until) {
            if (log().find("listening on port") != std::string::npos) return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }

  private:
    fs::path dir_;
    pid_t pid_ = -1;
    bool exited_ = false;
};

class Process : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("quorvi-proc-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    void write_ini(const std::string& port) {
        std::ofstream(dir_ / "Srv.ini") << "[KVT]\nPorta=" << port << "\n";
    }
    fs::path dir_;
};

TEST_F(Process, ServesAndStopsCleanlyOnEitherSignal) {
    for (int sig : {SIGTERM, SIGINT}) {
        const auto port = free_port();
        write_ini(std::to_string(port));
        ServerProcess p(dir_);
        ASSERT_TRUE(p.wait_listening(10s)) << p.log();
        EXPECT_EQ(test::HttpClient(port).request("GET", "/datasnap/rest/TSM/EchoString/x/").body,
                  R"({"result":["x"]})");
        p.signal(sig);
        EXPECT_EQ(p.wait_exit(10s), 0) << p.log();
        EXPECT_NE(p.log().find("stopped"), std::string::npos);
    }
}

TEST_F(Process, ASecondProcessStartsAndFailsToBind) {
    const auto port = free_port();
    write_ini(std::to_string(port));
    ServerProcess first(dir_);
    ASSERT_TRUE(first.wait_listening(10s)) << first.log();
    const fs::path other = dir_ / "other";
    fs::create_directories(other);
    std::ofstream(other / "Srv.ini") << "[KVT]\nPorta=" << port << "\n";
    ServerProcess second(other);
    EXPECT_EQ(second.wait_exit(10s), 1);
    EXPECT_NE(second.log().find("bind failed"), std::string::npos) << second.log();
    // The first one never noticed.
    EXPECT_EQ(test::HttpClient(port).request("GET", "/").status, 200u);
    first.signal(SIGTERM);
    EXPECT_EQ(first.wait_exit(10s), 0);
}

TEST_F(Process, APortThatIsNotANumberIsReportedAndNothingListens) {
    write_ini("80x");
    ServerProcess p(dir_);
    EXPECT_EQ(p.wait_exit(10s), 1);
    EXPECT_NE(p.log().find("'80x' is not a valid integer value"), std::string::npos) << p.log();
}

TEST_F(Process, AMissingSettingsFileIsCreatedWithTheDefaultPort) {
    ServerProcess p(dir_);
    // Port 8080 may be taken on this machine; the file is written before binding either way.
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (!fs::exists(dir_ / "Srv.ini") && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(20ms);
    }
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(read_file(dir_ / "Srv.ini"), "[KVT]\nPorta=8080\n");
    p.signal(SIGTERM);
    EXPECT_NE(p.wait_exit(10s), -1);
}

}  // namespace
}  // namespace quorvi
