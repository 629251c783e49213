#pragma once

#include <chrono>
#include <filesystem>
#include <string>

#include "module/password_cipher.h"
#include "transport/http_server.h"
#include "transport/values.h"

namespace quorvi::host {

// How many threads and database connections the server runs with when Srv.ini leaves them
// out: sized from the cores the process may run on, as a web server sizes its workers, and
// bounded by what the database accepts.
struct Sizing {
    unsigned network_threads = 0;
    unsigned workers = 0;
    unsigned pool = 0;
    // What they were sized from: the usable cores, and the connections the database allows
    // (0 when it could not be asked, and 151 was assumed).
    unsigned cores = 0;
    unsigned database_allows = 0;
};

// Everything Srv.ini configures. The port stays text: it is converted when the listener
// starts, so a bad value is reported then and the listener stays stopped.
struct ServerSettings {
    std::string port_text = "8080";
    transport::HttpSettings http;
    std::chrono::milliseconds session_timeout{64800000};  // 18 hours without a request
    std::chrono::milliseconds stop_grace{30000};
    transport::DatasetLayout dataset_layout = transport::DatasetLayout::Berlin;
    std::size_t max_inflated_bytes = 256u * 1024 * 1024;
    unsigned db_pool_size = 16;
    std::chrono::milliseconds db_pool_wait{30000};
    std::chrono::milliseconds db_idle_check{300000};
    std::filesystem::path connection_definitions;  // empty: FDConnectionDefs.ini beside Srv.ini
    // The key that seals stored passwords; a relative path is taken beside Srv.ini.
    std::filesystem::path password_key_file;
    // GetGenerico runs the caller's statement in a read-only transaction and refuses any
    // statement that is not a query.
    bool generic_read_only = false;
    // Which of NetworkThreads, Workers and DbPoolSize Srv.ini sets; the others follow the
    // machine (host/machine_sizing.h).
    bool network_threads_given = false;
    bool workers_given = false;
    bool pool_given = false;
    Sizing machine;  // what the machine and the database gave them at start
};

// The section of Srv.ini that holds our own settings; "KVT" holds the port.
inline constexpr const char* kOwnSection = "Servidor";

// Reads path; a missing, unreadable or malformed file, or a missing key, gives the default.
// A value of ours that is present but not a number fails with a message naming it.
ServerSettings load_server_settings(const std::filesystem::path& path);

// The environment variable that holds the password key itself, as hexadecimal digits; it
// takes precedence over the key file.
inline constexpr const char* kPasswordKeyVariable = "QUORVI_PASSWORD_KEY";

// The cipher of stored passwords from the key in `env_key` (the variable's value, or null) or
// else the key file; without either, a cipher without a key. A key that is named but cannot
// be read fails with a message naming it.
module::PasswordCipher password_cipher(const ServerSettings& settings, const char* env_key);

// Creates path with the default port when it is missing; never rewrites an existing file.
void create_server_settings_if_missing(const std::filesystem::path& path,
                                       const std::string& port_text);

// The port text as a TCP port; throws std::invalid_argument with a clear message.
unsigned short parse_port(const std::string& text);

}  // namespace quorvi::host
