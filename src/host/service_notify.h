#pragma once

#include <string_view>

namespace quorvi::host {

// Tells the service manager that started the process (systemd with Type=notify, which names
// its socket in NOTIFY_SOCKET) about a change of state: "READY=1", "RELOADING=1",
// "STOPPING=1". Without NOTIFY_SOCKET it does nothing and answers true; false when the message
// could not be sent.
bool notify_service_manager(std::string_view state);

}  // namespace quorvi::host
