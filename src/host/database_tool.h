#pragma once

// The administrator's commands that examine and upgrade the installation's database before the
// server takes it over, and the short check the server makes at start.
#include <filesystem>
#include <ostream>
#include <thread>

#include "module/password_cipher.h"

namespace quorvi::host {

struct DatabaseCommand {
    bool upgrade = false;  // otherwise a check
    bool dry_run = false;
    bool seal_passwords = false;
};

// Exit status: 0 when the database is ready (after the upgrade, for one), 1 when it is not,
// 2 when the database cannot be reached or a step fails.
int run_database_command(const DatabaseCommand& command,
                         const std::filesystem::path& connection_definitions,
                         const module::PasswordCipher& passwords, std::ostream& out);

// Checks, on a thread of its own, the keys that make resent sales safe and the width of the
// password columns, and logs one warning per gap. Joined on destruction.
class StartupDatabaseCheck {
  public:
    explicit StartupDatabaseCheck(std::filesystem::path connection_definitions);
    ~StartupDatabaseCheck();
    StartupDatabaseCheck(const StartupDatabaseCheck&) = delete;
    StartupDatabaseCheck& operator=(const StartupDatabaseCheck&) = delete;

  private:
    std::thread thread_;
};

}  // namespace quorvi::host
