#pragma once

#include <string>

namespace quorvi::host {

// Where the control window could appear.
struct DisplayCheck {
    bool named = false;   // DISPLAY or WAYLAND_DISPLAY is set
    std::string problem;  // why the named display cannot be used; empty when it can
    bool usable() const { return named && problem.empty(); }
};

// Looks at the environment and, for an X display, opens and closes a connection, so that a
// display that is gone is found before the window toolkit aborts the process on it.
DisplayCheck check_display();

}  // namespace quorvi::host
