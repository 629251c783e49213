#pragma once

#include <filesystem>
#include <string>

namespace quorvi::host {

// A database connection definition as the client suite's installations keep them, an INI
// section named after the definition ([QuorviCon]) with DriverID=MySQL and the usual keys.
struct ConnectionDefinition {
    std::string server = "127.0.0.1";
    unsigned port = 3306;
    std::string database;
    std::string user_name;
    std::string password;
    std::string character_set;  // empty: none given
};

inline constexpr const char* kConnectionName = "QuorviCon";
// Where the reads that may lag go (a replica or another synced node), when the file has it.
inline constexpr const char* kReadConnectionName = "QuorviConRead";
inline constexpr const char* kPasswordVariable = "QUORVI_DB_PASSWORD";

// Reads definition `name` from path. The password variable, when set, replaces the file's
// password, so the file need not hold it. Throws std::runtime_error with a clear message when
// the file or the definition is missing or names another driver.
ConnectionDefinition load_connection_definition(const std::filesystem::path& path,
                                                const std::string& name = kConnectionName);

// Whether path can be read and holds definition `name`.
bool has_connection_definition(const std::filesystem::path& path, const std::string& name);

}  // namespace quorvi::host
