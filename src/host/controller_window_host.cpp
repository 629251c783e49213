/*
 * Passes the window's requests on to the controller, the settings loader and the log, keeping only
 * a reference to the controller, which must outlive it.
 */
#include "host/controller_window_host.h"

#include "host/server_settings.h"
#include "transport/log.h"

namespace quorvi::host {

bool ControllerWindowHost::running() const {
    return controller_.running();
}

void ControllerWindowHost::start(const std::string& port_text) {
    // Exceptions for a bad port text or a failed bind reach the window's code unchanged.
    controller_.start(port_text);
}

void ControllerWindowHost::stop() {
    controller_.stop();
}

std::string ControllerWindowHost::settings_port(const std::filesystem::path& ini) {
    return load_server_settings(ini).port_text;
}

void ControllerWindowHost::create_settings_if_missing(const std::filesystem::path& ini,
                                                      const std::string& port_text) {
    create_server_settings_if_missing(ini, port_text);
}

void ControllerWindowHost::log(const std::string& line) {
    log_line(line);
}

}  // namespace quorvi::host
