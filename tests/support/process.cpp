/*
 * Starts programs with their output sent to files and collects their exit status. ChildProcess
 * keeps the status once the child has been reaped, and waiting, signalling and destruction look at
 * it first, because a reaped pid may come to belong to another process. ServerProcess builds on it
 * and expects the settings file to be in the folder before it is constructed. It learns that the
 * server is ready by polling the log file, which is why the log of an earlier run is removed
 * before the start.
 */
#include "process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "test_env.h"

extern char** environ;

namespace quorvi::test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

ScratchDir::ScratchDir() {
    // mkdtemp replaces the X characters in place, so the template must be a writable string.
    std::string tmpl = (fs::temp_directory_path() / "quorvi-test-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

ScratchDir::~ScratchDir() {
    // With an error code, a failed removal does not throw out of the destructor.
    std::error_code ec;
    fs::remove_all(path_, ec);
}

fs::path ScratchDir::write(const std::string& name, const std::string& content) const {
    const fs::path p = path_ / name;
    // The temporary stream closes at the end of this statement, so the file is written before its
    // path is returned.
    std::ofstream(p, std::ios::binary) << content;
    return p;
}

ChildProcess::ChildProcess(const fs::path& exe, const std::vector<std::string>& args,
                           const fs::path& out, const fs::path& err, const Environment& env) {
    std::vector<std::string> argv_text{exe.string()};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // Pointers are taken only once argv_text is complete, since its growth could move the strings.
    // The same holds for env_text below.
    for (auto& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<std::string> env_text;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string item = *e;
        // Each variable named in env is left out here, and the next loop adds back those with a
        // value. One mapped to nullopt is therefore missing in the child.
        if (!env.contains(item.substr(0, item.find('=')))) env_text.push_back(item);
    }
    for (const auto& [k, v] : env) {
        if (v) env_text.push_back(k + "=" + *v);
    }
    std::vector<char*> envp;
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    const int rc = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error("cannot start " + exe.string());
}

ChildProcess::~ChildProcess() {
    if (status_) return;
    ::kill(pid_, SIGKILL);
    // Waits for the killed child so that no zombie remains.
    reap(0);
}

bool ChildProcess::reap(int options) {
    int status = 0;
    // With WNOHANG, waitpid answers 0 while the child runs, which gives false and leaves status_
    // empty.
    if (::waitpid(pid_, &status, options) != pid_) return false;
    // A child ended by SIGKILL (9) gives 137, while one that exits with 3 gives 3.
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return true;
}

int ChildProcess::wait_exit(std::chrono::milliseconds limit) {
    for (const auto until = std::chrono::steady_clock::now() + limit;;) {
        // Checked before the deadline, so even a limit of zero notices a child that has already
        // ended.
        if (status_ || reap(WNOHANG)) return *status_;
        if (std::chrono::steady_clock::now() >= until) return -1;
        std::this_thread::sleep_for(20ms);
    }
}

int ChildProcess::wait_exit() {
    if (!status_) reap(0);
    return status_.value_or(-1);
}

void ChildProcess::signal(int sig) {
    if (!status_) ::kill(pid_, sig);
}

namespace {

// The log file is emptied first: a previous run's lines must not count.
fs::path fresh_log(const fs::path& dir) {
    // A missing file is no error for remove, so a first run in a folder works too.
    fs::remove(dir / "stderr.log");
    return dir / "stderr.log";
}

std::vector<std::string> server_arguments(const fs::path& dir, std::vector<std::string> rest) {
    rest.insert(rest.begin(), {"--ini", (dir / "Srv.ini").string()});
    return rest;
}

}  // namespace

ServerProcess::ServerProcess(const fs::path& dir, std::vector<std::string> arguments,
                             const Environment& env)
    : log_(fresh_log(dir)),
      started_(std::chrono::steady_clock::now()),
      process_(bin_dir() / "srvquorvi", server_arguments(dir, std::move(arguments)),
               dir / "stdout.log", log_, env) {}

std::optional<std::chrono::milliseconds> ServerProcess::wait_listening(
    std::chrono::milliseconds limit) {
    using Clock = std::chrono::steady_clock;
    // The whole log is read again on each round, about every 20 ms. The time returned counts from
    // just before the process was started, not from this call.
    for (const auto until = Clock::now() + limit; Clock::now() < until;) {
        if (log().find("listening on port") != std::string::npos)
            return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started_);
        std::this_thread::sleep_for(20ms);
    }
    return std::nullopt;
}

int ServerProcess::stop(std::chrono::milliseconds limit) {
    process_.signal(SIGTERM);
    // Gives -1 when the server outlasts the limit; it is then still running, and the destructor
    // kills it.
    return process_.wait_exit(limit);
}

std::string ServerProcess::log() const {
    return read_file(log_);
}

void write_server_settings(const fs::path& dir, const std::string& port, const std::string& more) {
    std::ofstream(dir / "Srv.ini") << "[KVT]\nPorta=" << port << "\n" << more;
}

unsigned short write_server_settings(const fs::path& dir) {
    const unsigned short port = free_port();
    write_server_settings(dir, std::to_string(port));
    return port;
}

}  // namespace quorvi::test
