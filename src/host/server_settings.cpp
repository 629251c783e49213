/*
 * Turns Srv.ini into a checked ServerSettings, and holds the helpers for the password key, the
 * port and a first settings file. load_server_settings reads key by key through small typed
 * readers: an empty or absent key keeps the default already in the struct, and a bad value throws
 * std::invalid_argument naming the key. The port is the exception, kept as text until parse_port
 * checks it. Callers get either a complete result or an exception.
 */
#include "host/server_settings.h"

#include <INIReader.h>

#include <charconv>
#include <fstream>
#include <stdexcept>

#include "dataset/layout.h"

namespace quorvi::host {
namespace {

// Parses as long long whatever T is, so "-1" for an unsigned setting is seen as -1 and refused by
// the minimum instead of wrapping to a huge number. min and max must therefore fit in a long long.
// The fallback is returned without a range check.
template <typename T>
T number(const INIReader& ini, const char* key, T fallback, T min, T max) {
    const std::string text = ini.Get(kOwnSection, key, "");
    if (text.empty()) return fallback;
    long long v = 0;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || p != text.data() + text.size() || v < static_cast<long long>(min) ||
        v > static_cast<long long>(max)) {
        throw std::invalid_argument(std::string("Srv.ini: [") + kOwnSection + "] " + key + "=" +
                                    text + " is not a whole number from " + std::to_string(min) +
                                    " to " + std::to_string(max));
    }
    return static_cast<T>(v);
}

// The file holds whole seconds, the struct milliseconds. The fallback makes the same round trip,
// so a default of 1500 ms would come back as 1000 ms. The upper limit of ten years, 315360000
// seconds, still fits a long long after the multiplication.
std::chrono::milliseconds seconds(const INIReader& ini, const char* key,
                                  std::chrono::milliseconds fallback) {
    return std::chrono::milliseconds(
        number<long long>(ini, key, fallback.count() / 1000, 1, 10LL * 365 * 24 * 3600) * 1000);
}

// A relative name is resolved against the folder of the settings file, not the working directory:
// "users.txt" beside /etc/app/Srv.ini gives /etc/app/users.txt. An empty result means the key is
// not set, and callers test for that.
std::filesystem::path file_beside(const INIReader& ini, const char* key,
                                  const std::filesystem::path& settings_file) {
    const std::filesystem::path p = ini.Get(kOwnSection, key, "");
    if (p.empty() || p.is_absolute()) return p;
    return settings_file.parent_path() / p;
}

void load_protection(const INIReader& ini, const std::filesystem::path& path,
                     transport::Protection& p) {
    p.tls_certificate_file = file_beside(ini, "TlsCertificateFile", path);
    p.tls_key_file = file_beside(ini, "TlsKeyFile", path);
    // True when exactly one of the two is set; both or neither pass.
    if (p.tls_certificate_file.empty() != p.tls_key_file.empty()) {
        throw std::invalid_argument(std::string("Srv.ini: [") + kOwnSection +
                                    "] TlsCertificateFile and TlsKeyFile go together");
    }
    p.users_file = file_beside(ini, "UsersFile", path);
    // The parser does not know which key it was given, so its message is wrapped with the section
    // and key.
    try {
        p.allowed_networks = transport::parse_networks(ini.Get(kOwnSection, "AllowedNetworks", ""));
    } catch (const std::invalid_argument& e) {
        throw std::invalid_argument(std::string("Srv.ini: [") + kOwnSection +
                                    "] AllowedNetworks: " + e.what());
    }
}

// The words are matched exactly, so "True" or "on" is refused instead of being read as off.
bool flag(const INIReader& ini, const char* key) {
    const std::string text = ini.Get(kOwnSection, key, "");
    if (text.empty() || text == "0" || text == "false" || text == "no") return false;
    if (text == "1" || text == "true" || text == "yes") return true;
    throw std::invalid_argument(std::string("Srv.ini: [") + kOwnSection + "] " + key + "=" + text +
                                " is not 1 or 0");
}

}  // namespace

ServerSettings load_server_settings(const std::filesystem::path& path) {
    ServerSettings s;
    INIReader ini(path.string());
    // A malformed line is skipped by the reader; whatever it could read still counts.
    if (ini.ParseError() == -1) return s;
    // The port lives in its own section, unlike the keys read through kOwnSection.
    s.port_text = ini.Get("KVT", "Porta", "8080");

    auto& h = s.http;
    h.max_body = number<std::size_t>(ini, "MaxBodyBytes", h.max_body, 1024, 1ull << 34);
    h.header_timeout = seconds(ini, "HeaderTimeoutSeconds", h.header_timeout);
    h.body_timeout = seconds(ini, "BodyTimeoutSeconds", h.body_timeout);
    h.write_timeout = seconds(ini, "WriteTimeoutSeconds", h.write_timeout);
    h.max_connections = number<std::size_t>(ini, "MaxConnections", h.max_connections, 1, 1000000);
    // Recorded apart from the values, because a number equal to the default does not show whether
    // the file set it. An empty value counts as not given, just as number() falls back for it.
    const auto given = [&](const char* key) { return !ini.Get(kOwnSection, key, "").empty(); };
    s.network_threads_given = given("NetworkThreads");
    s.workers_given = given("Workers");
    s.pool_given = given("DbPoolSize");
    h.io_threads = number<unsigned>(ini, "NetworkThreads", h.io_threads, 1, 256);
    h.workers = number<unsigned>(ini, "Workers", h.workers, 1, 4096);
    s.session_timeout = seconds(ini, "SessionTimeoutSeconds", s.session_timeout);
    s.stop_grace = seconds(ini, "StopGraceSeconds", s.stop_grace);
    s.max_inflated_bytes =
        number<std::size_t>(ini, "MaxInflatedBytes", s.max_inflated_bytes, 1024, 1ull << 36);
    // The current value serves as the fallback, so each default is stated once, in the struct.
    s.db_pool_size = number<unsigned>(ini, "DbPoolSize", s.db_pool_size, 1, 1024);
    s.db_pool_wait = seconds(ini, "DbPoolWaitSeconds", s.db_pool_wait);
    s.db_idle_check = seconds(ini, "DbIdleCheckSeconds", s.db_idle_check);

    // The name is resolved here, so an unknown layout fails at load and not when the first dataset
    // is written.
    const std::string layout = ini.Get(kOwnSection, "DatasetLayout", "berlin");
    const auto known_layout = dataset::layout_from_name(layout);
    if (!known_layout) {
        throw std::invalid_argument("Srv.ini: [" + std::string(kOwnSection) + "] DatasetLayout=" +
                                    layout + " is not one of berlin, modern, plain");
    }
    s.dataset_layout = *known_layout;
    // Taken as written, without file_beside, so a relative path is not joined to the folder of
    // Srv.ini.
    const std::string defs = ini.Get(kOwnSection, "ConnectionDefinitions", "");
    if (!defs.empty()) s.connection_definitions = defs;
    s.password_key_file = file_beside(ini, "PasswordKeyFile", path);
    load_protection(ini, path, h.protection);
    s.generic_read_only = flag(ini, "GetGenericoReadOnly");
    return s;
}

// A non-empty env_key wins over the key file; null and "" both fall through to it. With neither, a
// default-constructed cipher is returned. PasswordError becomes std::invalid_argument, the type
// the loader uses for bad settings, and for env_key the message names the variable, since the
// error alone would not say where the key came from.
module::PasswordCipher password_cipher(const ServerSettings& settings, const char* env_key) {
    if (env_key != nullptr && *env_key != '\0') {
        try {
            return module::PasswordCipher::from_hex(env_key);
        } catch (const module::PasswordError& e) {
            throw std::invalid_argument(std::string(kPasswordKeyVariable) + ": " + e.what());
        }
    }
    if (settings.password_key_file.empty()) return {};
    try {
        return module::PasswordCipher::from_key_file(settings.password_key_file);
    } catch (const module::PasswordError& e) {
        throw std::invalid_argument(e.what());
    }
}

// An existing file is left as it is, whatever it contains. The new one holds just the port, so the
// other settings start from their defaults.
void create_server_settings_if_missing(const std::filesystem::path& path,
                                       const std::string& port_text) {
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) return;
    std::ofstream out(path);
    if (!out) throw std::runtime_error("cannot create " + path.string());
    out << "[KVT]\nPorta=" << port_text << "\n";
}

// Accepts a whole number and nothing else: "80a", " 80" and "+80" fail the first test, as does a
// number too large for int. "70000" and "-1" do parse and get the range message instead. 0 is
// accepted.
unsigned short parse_port(const std::string& text) {
    int v = 0;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || ec != std::errc() || p != text.data() + text.size()) {
        throw std::invalid_argument("'" + text + "' is not a valid integer value");
    }
    if (v < 0 || v > 65535) {
        throw std::invalid_argument("Port " + text + " is outside 0..65535");
    }
    return static_cast<unsigned short>(v);
}

}  // namespace quorvi::host
