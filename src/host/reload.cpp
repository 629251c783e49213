/*
 * Re-reads Srv.ini while the server runs and puts into force what can change without a restart.
 * reload_settings builds complete new settings first, then hands them to apply_reloaded_settings,
 * which updates the server, copies the applied values into current and logs the outcome. current
 * thus describes what is running and is the base for the next comparison. Both functions write it
 * without a lock, so calls must not overlap.
 */
#include "host/reload.h"

#include <stdexcept>
#include <string>
#include <vector>

#include "host/machine_sizing.h"
#include "transport/log.h"

namespace quorvi::host {
namespace {

// Gives "Workers, Porta" for two names and "nothing" for an empty list, so the log line reads well
// when no setting changed.
std::string joined(const std::vector<std::string>& names) {
    std::string out;
    for (const auto& n : names) out += (out.empty() ? "" : ", ") + n;
    return out.empty() ? "nothing" : out;
}

}  // namespace

// Each setting is compared before it is copied, because afterwards both sides would be equal and
// no change would be noticed. Settings that need a restart are compared but not copied, so each
// later reload names them again until the file goes back to the running value.
void apply_reloaded_settings(const ServerSettings& fresh, const WatchSettings& fresh_watch,
                             ServerSettings& current, WatchSettings& current_watch,
                             Controller& controller) {
    std::vector<std::string> applied;
    std::vector<std::string> restart;
    const auto& h = fresh.http;
    auto& c = current.http;
    // Works on either list, so one helper serves both the applied settings and those that wait for
    // a restart.
    auto note = [&](std::vector<std::string>& list, const char* name, bool changed) {
        if (changed) list.emplace_back(name);
    };

    controller.server().apply(h);  // throws before anything changed
    note(applied, "MaxBodyBytes", h.max_body != c.max_body);
    note(applied, "HeaderTimeoutSeconds", h.header_timeout != c.header_timeout);
    note(applied, "BodyTimeoutSeconds", h.body_timeout != c.body_timeout);
    note(applied, "WriteTimeoutSeconds", h.write_timeout != c.write_timeout);
    note(applied, "MaxConnections", h.max_connections != c.max_connections);
    note(applied, "AllowedNetworks",
         h.protection.allowed_networks != c.protection.allowed_networks);
    // Noted whenever the old or the new settings name a users file, even with the same path, since
    // its content may have changed. Going from a file to none counts too.
    note(applied, "UsersFile",
         !h.protection.users_file.empty() || !c.protection.users_file.empty());
    // Copied one by one, not as a whole struct: assigning all of h would also overwrite
    // io_threads, workers and the TLS paths, which still run with their old values.
    c.max_body = h.max_body;
    c.header_timeout = h.header_timeout;
    c.body_timeout = h.body_timeout;
    c.write_timeout = h.write_timeout;
    c.max_connections = h.max_connections;
    c.protection.allowed_networks = h.protection.allowed_networks;
    c.protection.users_file = h.protection.users_file;
    // Reached only once the server has accepted its settings, so a failed reload leaves the log
    // level alone as well.
    note(applied, "LogLevel", fresh_watch.log_level != current_watch.log_level);
    ops::set_log_level(fresh_watch.log_level);
    current_watch.log_level = fresh_watch.log_level;

    note(restart, "Porta", fresh.port_text != current.port_text);
    note(restart, "NetworkThreads", h.io_threads != c.io_threads);
    note(restart, "Workers", h.workers != c.workers);
    note(restart, "TlsCertificateFile",
         h.protection.tls_certificate_file != c.protection.tls_certificate_file);
    note(restart, "TlsKeyFile", h.protection.tls_key_file != c.protection.tls_key_file);
    note(restart, "SessionTimeoutSeconds", fresh.session_timeout != current.session_timeout);
    note(restart, "StopGraceSeconds", fresh.stop_grace != current.stop_grace);
    note(restart, "DatasetLayout", fresh.dataset_layout != current.dataset_layout);
    note(restart, "MaxInflatedBytes", fresh.max_inflated_bytes != current.max_inflated_bytes);
    note(restart, "DbPoolSize", fresh.db_pool_size != current.db_pool_size);
    note(restart, "DbPoolWaitSeconds", fresh.db_pool_wait != current.db_pool_wait);
    note(restart, "DbIdleCheckSeconds", fresh.db_idle_check != current.db_idle_check);
    // An empty new path is not counted as a change, even when the running settings hold one.
    note(restart, "ConnectionDefinitions",
         !fresh.connection_definitions.empty() &&
             fresh.connection_definitions != current.connection_definitions);
    note(restart, "PasswordKeyFile", fresh.password_key_file != current.password_key_file);
    note(restart, "GetGenericoReadOnly", fresh.generic_read_only != current.generic_read_only);
    note(restart, "AdminPort", fresh_watch.admin_port != current_watch.admin_port);
    note(restart, "AdminAddress", fresh_watch.admin_address != current_watch.admin_address);
    note(restart, "StatusSampleSeconds", fresh_watch.status_sample != current_watch.status_sample);

    std::string line = "settings reloaded; applied: " + joined(applied);
    if (!restart.empty()) line += "; changed but applied only after a restart: " + joined(restart);
    log_line(line);
}

void reload_settings(const std::filesystem::path& ini, ServerSettings& current,
                     WatchSettings& current_watch, Controller& controller) {
    try {
        // Read whole or not at all: a file that vanished would otherwise mean every default.
        if (std::error_code ec; !std::filesystem::is_regular_file(ini, ec))
            throw std::runtime_error("cannot read " + ini.string());
        // Both loads finish before anything is applied, so a bad value in either group leaves
        // current and current_watch untouched.
        const WatchSettings fresh_watch = load_watch_settings(ini);
        ServerSettings fresh = load_server_settings(ini);
        // What Srv.ini leaves out stays as the machine sized it at start.
        apply_sizing(fresh, current.machine);
        apply_reloaded_settings(fresh, fresh_watch, current, current_watch, controller);
    } catch (const std::exception& e) {
        // Ends here instead of reaching the caller, so a mistake in the file does not stop a
        // running server.
        log_line(std::string("settings not reloaded, nothing changed: ") + e.what());
    }
}

}  // namespace quorvi::host
