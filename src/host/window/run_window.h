#pragma once

#include <signal.h>

#include <filesystem>

namespace quorvi::host {

class WindowHost;

// Shows the control window over the server and runs the event loop until the window ends the
// process or one of stop_signals (blocked in every thread by the caller) arrives. Returns the
// process's exit status; the listener may still run then, the caller stops it.
int run_control_window(WindowHost& host, const std::filesystem::path& ini,
                       const sigset_t& stop_signals);

}  // namespace quorvi::host
