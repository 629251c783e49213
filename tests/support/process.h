#pragma once

// The project's executables run by tests as an operator runs them, their output kept in files.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "wait.h"

namespace quorvi::test {

// Variables set for a child, or taken from it when nullopt; the rest is inherited.
using Environment = std::map<std::string, std::optional<std::string>>;

// A fresh folder under the system's temporary folder, removed by the destructor.
class ScratchDir {
  public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path write(const std::string& name, const std::string& content) const;

  private:
    std::filesystem::path path_;
};

// A child process with its stdout and stderr in files. Nothing else of the test process (its
// listening sockets above all) stays open in it. One still running at destruction is killed.
class ChildProcess {
  public:
    // Throws std::runtime_error when the executable cannot be started.
    ChildProcess(const std::filesystem::path& exe, const std::vector<std::string>& args,
                 const std::filesystem::path& out, const std::filesystem::path& err,
                 const Environment& env = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The exit status (128 + the signal for one killed by a signal) once the process ended
    // within `limit`, or -1 while it runs.
    int wait_exit(std::chrono::milliseconds limit);
    // The exit status, however long it takes.
    int wait_exit();
    void signal(int sig);

  private:
    bool reap(int options);

    pid_t pid_ = -1;
    std::optional<int> status_;
};

// The server executable on the settings file <dir>/Srv.ini, with `arguments` after
// `--ini <file>`; its stderr (the server's log) goes to <dir>/stderr.log. Its database is the
// definition in <dir>/FDConnectionDefs.ini unless the settings or arguments name another file;
// it starts without one, and a call that needs the database then fails.
class ServerProcess {
  public:
    explicit ServerProcess(const std::filesystem::path& dir,
                           std::vector<std::string> arguments = {"--headless"},
                           const Environment& env = {});

    // How long after its start the server said that it listens (it answers from then on), or
    // nothing when it did not say so within `limit`.
    std::optional<std::chrono::milliseconds> wait_listening(
        std::chrono::milliseconds limit = kPatience);
    int wait_exit(std::chrono::milliseconds limit) { return process_.wait_exit(limit); }
    // SIGTERM, then the exit status as wait_exit gives it.
    int stop(std::chrono::milliseconds limit = kPatience);
    void signal(int sig) { process_.signal(sig); }
    // What the server logged so far.
    std::string log() const;

  private:
    std::filesystem::path log_;
    std::chrono::steady_clock::time_point started_;
    ChildProcess process_;
};

// Writes <dir>/Srv.ini with the port text followed by `more` (further sections).
void write_server_settings(const std::filesystem::path& dir, const std::string& port,
                           const std::string& more = {});
// The same on a port that is free now, which it answers.
unsigned short write_server_settings(const std::filesystem::path& dir);

}  // namespace quorvi::test
