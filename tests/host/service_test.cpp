// The server as systemd runs it: readiness told on NOTIFY_SOCKET once it answers, settings
// read again on SIGHUP.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "http_client.h"
#include "process.h"
#include "server_log.h"
#include "test_env.h"

namespace quorvi {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::ServerProcess;

// A datagram socket standing in for the service manager's.
class NotifySocket {
  public:
    // `name` starting with '@' is an abstract socket name, as systemd may hand out.
    explicit NotifySocket(std::string name) : name_(std::move(name)) {
        // Close-on-exec keeps this descriptor out of the server process the test starts later.
        fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path, name_.data(), name_.size());
        if (name_[0] == '@') addr.sun_path[0] = '\0';
        // The length covers exactly the name. In an abstract address each counted byte belongs to
        // the name, so counting the zeros after it would bind a different socket from the one the
        // server is told about. "@ab" becomes a zero byte, 'a' and 'b', and counts three bytes.
        const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name_.size());
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), size) != 0)
            throw std::runtime_error("cannot bind " + name_);
        // Without a receive timeout, a server that never sends its message would block next() for
        // good instead of failing the test.
        timeval tv{
            .tv_sec = std::chrono::duration_cast<std::chrono::seconds>(test::kPatience).count(),
            .tv_usec = 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    }
    ~NotifySocket() { ::close(fd_); }
    const std::string& name() const { return name_; }

    // The next message, or "" after kPatience of silence.
    std::string next() {
        char buf[4096];
        // A datagram socket hands over one whole message per call, so two notifications sent close
        // together are not joined. A timeout gives -1, which becomes the empty string.
        const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
        return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
    }

  private:
    std::string name_;
    int fd_ = -1;
};

using test::count;
using test::wait_for_log;

class Service : public ::testing::Test {
  protected:
    test::ScratchDir scratch_;
    const fs::path& dir_ = scratch_.path();
};

TEST_F(Service, TellsTheManagerItIsReadyOnlyOnceItAnswersThenReloadingAndStopping) {
    // Abstract names are not bound to the scratch directory, so the process id and a port number
    // keep parallel runs apart.
    const std::string abstract_name =
        "@quorvi-notify-" + std::to_string(::getpid()) + "-" + std::to_string(test::free_port());
    for (const std::string& name : {(dir_ / "notify.sock").string(), abstract_name}) {
        SCOPED_TRACE(name);
        // Bound before the server starts; otherwise its first message would find no receiver.
        NotifySocket manager(name);
        const auto port = test::write_server_settings(dir_);
        ServerProcess p(dir_, {"--headless"}, {{"NOTIFY_SOCKET", name}});
        ASSERT_EQ(manager.next(), "READY=1") << p.log();
        // Ready means answering: no wait between the two.
        EXPECT_EQ(test::HttpClient(port).request("GET", "/datasnap/rest/TSM/EchoString/x/").body,
                  R"({"result":["x"]})");
        p.signal(SIGHUP);
        // One SIGHUP gives two messages, and READY=1 has to follow again: to systemd the service
        // is still reloading until it does.
        EXPECT_EQ(manager.next(), "RELOADING=1");
        EXPECT_EQ(manager.next(), "READY=1");
        p.signal(SIGTERM);
        EXPECT_EQ(manager.next(), "STOPPING=1");
        EXPECT_EQ(p.wait_exit(test::kPatience), 0) << p.log();
    }
}

TEST_F(Service, SighupAppliesAChangedLimitAndNamesWhatWaitsForARestart) {
    const auto port = test::write_server_settings(dir_);
    ServerProcess p(dir_);
    ASSERT_TRUE(p.wait_listening()) << p.log();
    test::HttpClient client(port);
    const std::string body(4096, 'x');
    const std::string target = "/datasnap/rest/TSM/EchoString/";
    // With the default limit these 4096 bytes are not too large, so the 413 answers further down
    // come from the changed setting.
    EXPECT_NE(client.request("POST", target, body).status, 413u);

    // Changes one setting that can be applied at once and one that cannot. The new limit of 2048
    // is half the size of the body.
    test::write_server_settings(dir_, std::to_string(port),
                                "[Servidor]\nMaxBodyBytes=2048\nWorkers=4\n");
    p.signal(SIGHUP);
    ASSERT_TRUE(wait_for_log(p, "settings reloaded", 1)) << p.log();
    EXPECT_NE(p.log().find("applied: MaxBodyBytes; changed but applied only after a restart: "
                           "Workers"),
              std::string::npos)
        << p.log();
    // The connection opened before the reload sees the new limit too.
    EXPECT_EQ(client.request("POST", target, body).status, 413u);
    EXPECT_EQ(test::HttpClient(port).request("POST", target, body).status, 413u);

    // A file with a bad value changes nothing.
    test::write_server_settings(dir_, std::to_string(port), "[Servidor]\nMaxBodyBytes=lots\n");
    p.signal(SIGHUP);
    ASSERT_TRUE(wait_for_log(p, "settings not reloaded", 1)) << p.log();
    EXPECT_NE(p.log().find("MaxBodyBytes=lots"), std::string::npos);
    // Still 413, so the limit of 2048 survived the rejected file; falling back to the default
    // would have let this body through.
    EXPECT_EQ(test::HttpClient(port).request("POST", target, body).status, 413u);
    EXPECT_EQ(p.stop(), 0);
}

}  // namespace
}  // namespace quorvi
