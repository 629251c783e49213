/*
 * Finds out from the environment, and for X by a trial connection, whether a window can be shown.
 */
#include "host/window/display.h"

#include <xcb/xcb.h>

#include <cstdlib>

namespace quorvi::host {

namespace {

// Treats a variable set to an empty text as not set.
const char* variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

}  // namespace

DisplayCheck check_display() {
    DisplayCheck check;
    const char* x_display = variable("DISPLAY");
    check.named = x_display != nullptr || variable("WAYLAND_DISPLAY") != nullptr;
    // With only Wayland named, no connection is tried.
    if (x_display == nullptr) return check;
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection) != 0) {
        check.problem = std::string("cannot open display ") + x_display;
    }
    // xcb_connect returns an object even on failure, so it is released on both paths.
    xcb_disconnect(connection);
    return check;
}

}  // namespace quorvi::host
