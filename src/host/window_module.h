#pragma once

// Loading the control window, a module of its own, only when a window is shown.
#include <signal.h>

#include <filesystem>
#include <string>

#include "host/window_host.h"

namespace quorvi::host {

// The module's one entry: shows the window and runs its event loop until the window ends the
// process or one of stop_signals arrives; returns the process's exit status.
using RunControlWindow = int (*)(WindowHost& host, const char* ini, const sigset_t* stop_signals);
inline constexpr const char* kRunControlWindowSymbol = "quorvi_run_control_window";
inline constexpr const char* kWindowModuleFile = "libquorvi_window.so";

struct WindowModule {
    RunControlWindow run = nullptr;
    std::string problem;  // why it could not be loaded, when run is null
};

// Looks beside the executable, then in ../lib/quorvi from it (where the package installs it).
// The module stays loaded for the life of the process.
WindowModule load_window_module(const std::filesystem::path& executable_dir);

}  // namespace quorvi::host
