// The entry the server looks up when it loads the control window.
#include "host/window/run_window.h"
#include "host/window_host.h"

extern "C" __attribute__((visibility("default"))) int quorvi_run_control_window(
    quorvi::host::WindowHost& host, const char* ini, const sigset_t* stop_signals) {
    return quorvi::host::run_control_window(host, ini, *stop_signals);
}
