// quorvi-call against a protected server: the built client and the built server, TLS with a
// certificate of a throwaway authority, Basic users, client networks. Every way of giving the
// password, and the message of each refusal; the password itself is never shown.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "call_support.h"
#include "certificates.h"

namespace quorvi {
namespace {

namespace fs = std::filesystem;
using test::CallRun;
using test::Environment;

// Starts a real server for each test and runs the built client against it as a child process,
// checking exit status, output and messages. The fixture makes the certificates, enrols the user
// through the client's own passwd command and writes the settings, all before the server starts; a
// later change of settings takes effect through SIGHUP. Calls keep their files in a folder apart
// from the server's. This one password serves the enrolment, the calls and the searches that prove
// it appears in no output.
const std::string kPassword = "s3nha-do-Caixa";

// Runs quorvi-call with `input` as its standard input (a file, not a terminal).
CallRun call_with_input(const std::vector<std::string>& args, const std::string& input,
                        const fs::path& dir, const Environment& env = {}) {
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // shell opens the file.
    std::ofstream(dir / "stdin.txt") << input;
    // The word after the command becomes $0 and the rest "$@", so the arguments reach the client
    // without being parsed again by the shell. exec puts the client in the shell's place, which
    // makes the awaited process and its exit status the client's own.
    std::string command = "exec \"$0\" \"$@\" <" + (dir / "stdin.txt").string();
    std::vector<std::string> sh_args{"-c", command, (test::bin_dir() / "quorvi-call").string()};
    sh_args.insert(sh_args.end(), args.begin(), args.end());
    const auto out = dir / "stdout.txt";
    const auto err = dir / "stderr.txt";
    CallRun r;
    {
        test::ChildProcess sh("/bin/sh", sh_args, out, err, env);
        r.status = sh.wait_exit(test::kPatience);
    }
    // Read only after the child has gone out of scope, when it can no longer write.
    r.out = test::read_file(out);
    r.err = test::read_file(err);
    return r;
}

// The error_code overload turns a failed lookup into false instead of an exception. Nothing
// connects to the port; it only completes the query.
bool resolves(const std::string& name) {
    boost::asio::io_context ioc;
    boost::system::error_code ec;
    boost::asio::ip::tcp::resolver(ioc).resolve(name, "443", ec);
    return !ec;
}

// A server with TLS and one user, and (when a test asks) client networks.
class ProtectedServer : public ::testing::Test {
  protected:
    // The order matters: the port has to be known before the settings that name it are written,
    // and the server must be listening before a test calls it. A failed ASSERT here keeps the test
    // body from running.
    void SetUp() override {
        test::make_test_certificates(dir());
        const CallRun added = call_with_input({"passwd", (dir() / "users").string(), "caixa1"},
                                              kPassword + "\n", dir());
        ASSERT_EQ(added.status, 0) << added.err;
        port_ = test::free_port();
        write_settings("");
        server_.emplace(dir());
        ASSERT_TRUE(server_->wait_listening()) << server_->log();
    }
    void TearDown() override {
        // SetUp may have failed before the server was created.
        if (server_) {
            EXPECT_EQ(server_->stop(), 0) << server_->log();
        }
    }
    // Rewrites the whole file. The extra text comes last, so its keys fall in the [Servidor]
    // section.
    void write_settings(const std::string& more) const {
        test::write_server_settings(dir(), std::to_string(port_),
                                    "[Servidor]\nTlsCertificateFile=server.crt\n"
                                    "TlsKeyFile=server.key\nUsersFile=users\n" +
                                        more);
    }
    // The certificate names localhost and 127.0.0.1.
    std::string url(const std::string& host = "127.0.0.1") const {
        return "https://" + host + ":" + std::to_string(port_);
    }
    const fs::path& dir() const { return scratch_.path(); }
    std::string ca() const { return (dir() / "ca.crt").string(); }
    // The calls' own folder: their output, their session file, their password file.
    fs::path work() const { return call_dir_.path(); }
    // The client takes options only before the method, so the session file goes in front of the
    // given options and the method with its argument behind them.
    std::vector<std::string> echo_args(std::vector<std::string> options) const {
        options.insert(options.begin(), {"--session-file", (work() / "session").string()});
        options.insert(options.end(), {"EchoString", "ola"});
        return options;
    }

    // Members are destroyed in reverse order, so the server goes before the folders it uses.
    test::ScratchDir scratch_;
    test::ScratchDir call_dir_;
    unsigned short port_ = 0;
    std::optional<test::ServerProcess> server_;
};

void expect_no_password(const CallRun& r) {
    EXPECT_EQ(r.out.find(kPassword), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find(kPassword), std::string::npos) << r.err;
}

TEST_F(ProtectedServer, EachWayOfGivingThePasswordCallsOverVerifiedTls) {
    // The line break after the password is not part of it; the call with this file must still
    // succeed.
    std::ofstream(work() / "password") << kPassword << "\n";
    const std::string ca = this->ca();
    const Environment with_env{{"QUORVI_CALL_PASSWORD", kPassword}};
    // For the standard input case: a variable inherited from the environment of the test run could
    // supply the password and hide where it came from.
    const Environment without_env{{"QUORVI_CALL_PASSWORD", std::nullopt}};
    struct Case {
        const char* what;
        std::vector<std::string> options;
        Environment env;
        std::string input;  // standard input
    };
    // In the second case the variable holds a wrong password, so success proves that the file won.
    std::vector<Case> cases = {
        {"environment", {"--host", url(), "--ca-file", ca, "--user", "caixa1"}, with_env, ""},
        {"a file, over the environment",
         {"--host", url(), "--ca-file", ca, "--user", "caixa1", "--password-file",
          (work() / "password").string()},
         {{"QUORVI_CALL_PASSWORD", "not-this-one"}},
         ""},
        {"standard input",
         {"--host", url(), "--ca-file", ca, "--user", "caixa1"},
         without_env,
         kPassword + "\n"},
    };
    // By name, the certificate's DNS name verified, where this machine resolves localhost.
    if (resolves("localhost")) {
        cases.push_back({"by name",
                         {"--host", url("localhost"), "--ca-file", ca, "--user", "caixa1"},
                         with_env,
                         ""});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CallRun r = call_with_input(echo_args(c.options), c.input, work(), c.env);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "ola\n");
        expect_no_password(r);
    }
    // The server's log covers all the calls above, so one search at the end is enough.
    EXPECT_EQ(server_->log().find(kPassword), std::string::npos);
}

// The prompt on a terminal: the password is asked for and not echoed.
TEST_F(ProtectedServer, ThePasswordIsAskedOnTheTerminalWithoutEcho) {
    const std::vector<std::string> args =
        echo_args({"--host", url(), "--ca-file", ca(), "--user", "caixa1"});
    std::vector<std::string> argv_text{(test::bin_dir() / "quorvi-call").string()};
    // All strings are in place before their pointers are taken below, since a growing vector could
    // move them. The vectors are also built before the fork, so the child has nothing to do but
    // execve or _exit.
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_text;
    for (char** e = environ; *e != nullptr; ++e) {
        // With the variable present the client would have no need to ask, so it is left out of the
        // child's environment.
        if (!std::string_view(*e).starts_with("QUORVI_CALL_PASSWORD=")) env_text.push_back(*e);
    }
    std::vector<char*> envp;
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);

    int terminal = -1;
    // The child gets a new pseudo-terminal as its standard input, output and error; `terminal` is
    // the other end, where the test reads the screen and types.
    const pid_t pid = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    // Everything the terminal shows, until `until` appears or the client ends.
    std::string screen;
    auto read_until = [&](const std::string& until) {
        return test::wait_until([&] {
            pollfd p{terminal, POLLIN, 0};
            // The short poll hands control back to wait_until, so a silent client cannot hold the
            // test past its time limit.
            if (::poll(&p, 1, 50) > 0) {
                char b[512];
                const ssize_t n = ::read(terminal, b, sizeof b);
                // On Linux, reading this end fails once the client's side is closed, so an error
                // means the end just as zero does.
                if (n <= 0) return true;  // the client ended
                screen.append(b, static_cast<std::size_t>(n));
            }
            // An empty `until` never matches, so read_until("") collects output until the client
            // ends.
            return !until.empty() && screen.find(until) != std::string::npos;
        });
    };
    const std::string prompt = "password for caixa1 at " + url() + ": ";
    read_until(prompt);
    // read_until also returns when the client ends or time runs out, so the prompt itself is
    // checked.
    ASSERT_NE(screen.find(prompt), std::string::npos) << screen;
    const std::string typed = kPassword + "\n";
    // A terminal echoes input while echo is on, so the password is typed only once the prompt has
    // appeared.
    ASSERT_EQ(::write(terminal, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    read_until("");
    ::close(terminal);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // WEXITSTATUS means something only when WIFEXITED holds; a client killed by a signal fails the
    // first half.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << screen;
    EXPECT_NE(screen.find("ola"), std::string::npos) << screen;
    EXPECT_EQ(screen.find(kPassword), std::string::npos) << "echoed: " << screen;
}

TEST_F(ProtectedServer, RefusalsAndCertificatesThatDoNotVerifySaySo) {
    const std::string ca = this->ca();
    const Environment right{{"QUORVI_CALL_PASSWORD", kPassword}};
    const Environment wrong{{"QUORVI_CALL_PASSWORD", kPassword + "x"}};
    struct Case {
        const char* what;
        std::vector<std::string> options;
        Environment env;
        int status;
        std::string message;
    };
    const Case cases[] = {
        {"no user",
         {"--host", url(), "--ca-file", ca},
         {},
         1,
         url() + " asks for a user and password (401 Unauthorized): call with --user NAME"},
        {"wrong password",
         {"--host", url(), "--ca-file", ca, "--user", "caixa1"},
         wrong,
         1,
         url() + " refused user 'caixa1' (401 Unauthorized): unknown user or wrong password"},
        {"unknown user",
         {"--host", url(), "--ca-file", ca, "--user", "ninguem"},
         right,
         1,
         "refused user 'ninguem' (401 Unauthorized)"},
        {"another authority",
         {"--host", url(), "--ca-file", (dir() / "other-ca.crt").string(), "--user", "caixa1"},
         right,
         2,
         "the certificate of " + url() + " does not verify: "},
        {"the system's store, which does not hold the test's authority",
         {"--host", url(), "--user", "caixa1"},
         right,
         2,
         "does not verify: unable to get local issuer certificate (with the system's "
         "certificate store; --ca-file names the authority that signed it)"},
        {"an address the certificate does not name",
         {"--host", url("127.0.0.2"), "--ca-file", ca, "--user", "caixa1"},
         right,
         2,
         "does not verify: IP address mismatch"},
        {"plain HTTP to the TLS port",
         {"--host", "http://127.0.0.1:" + std::to_string(port_), "--user", "caixa1"},
         right,
         2,
         "(a server with TLS is called as https://)"},
        {"an authority file that is not there",
         {"--host", url(), "--ca-file", (dir() / "none.crt").string(), "--user", "caixa1"},
         right,
         2,
         "cannot read the certificate authority " + (dir() / "none.crt").string()},
        {"a password file that is not there",
         {"--host", url(), "--ca-file", ca, "--user", "caixa1", "--password-file",
          (dir() / "none").string()},
         right,
         2,
         "cannot read a password from " + (dir() / "none").string()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CallRun r = call_with_input(echo_args(c.options), "", work(), c.env);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        expect_no_password(r);
    }
}

TEST_F(ProtectedServer, AClientOutsideTheNetworksIsToldSo) {
    write_settings("AllowedNetworks=10.0.0.0/8\n");
    server_->signal(SIGHUP);
    // The signal returns before the server has acted on it; a call made at once could still meet
    // the old settings.
    ASSERT_TRUE(test::wait_until([&] {
        return server_->log().find("settings reloaded") != std::string::npos;
    })) << server_->log();
    const CallRun r =
        call_with_input(echo_args({"--host", url(), "--ca-file", ca(), "--user", "caixa1"}), "",
                        work(), {{"QUORVI_CALL_PASSWORD", kPassword}});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find(url() + " refused this client (403 Forbidden): it takes calls only from "
                                 "the networks of AllowedNetworks in its Srv.ini"),
              std::string::npos)
        << r.err;
    expect_no_password(r);
}

}  // namespace
}  // namespace quorvi
