#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "port_claim.h"

namespace quorvi::test {

// The throwaway database that scripts/test.sh starts and describes in the environment.
struct TestDbEnv {
    std::string host;
    unsigned port = 0;
    std::string user;
    std::string password;
    std::string database;  // has every schema file loaded
    std::string data_dir;  // for the lifecycle functions of scripts/db.sh

    // Fails the calling test (via a thrown exception) when the environment is missing.
    static const TestDbEnv& get();
};

// What a connection definition of the test database may differ in from TestDbEnv's.
struct TestDbDefinition {
    std::optional<std::string> database = std::nullopt;
    std::optional<unsigned> port = std::nullopt;
    // Without it the server must be given the password otherwise (QUORVI_DB_PASSWORD).
    bool with_password = true;
};

// The text of FDConnectionDefs.ini for a server started as a process on the test database.
std::string test_db_definitions(const TestDbDefinition& d = {});

// The folder ../shared/<which> beside the checkout, or the one the environment variable
// `variable` names when it is set. It may be absent: tests that need it skip then, except
// under CI (see QUORVI_SHARED_DIR in shared_dir.h).
std::filesystem::path shared_dir(const std::string& which, const char* variable = nullptr);

// CI=true in the environment: whatever a full run needs must be there.
bool under_ci();

// Folder of the built executables (the server, the command-line client).
std::filesystem::path bin_dir();

// Folder of the project's sources.
std::filesystem::path source_dir();

// The whole text of a file, empty when it cannot be read.
std::string read_file(const std::filesystem::path& p);

}  // namespace quorvi::test
