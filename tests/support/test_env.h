#pragma once

#include <filesystem>
#include <optional>
#include <string>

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

// Folder of the real format samples, or nothing when it is absent (tests then skip).
std::optional<std::filesystem::path> samples_dir();

// Folder of the built executables (the server, the command-line client).
std::filesystem::path bin_dir();

// Folder of the project's sources.
std::filesystem::path source_dir();

// A TCP port on 127.0.0.1 that was free a moment ago.
unsigned short free_port();

// The whole text of a file, empty when it cannot be read.
std::string read_file(const std::filesystem::path& p);

}  // namespace quorvi::test
