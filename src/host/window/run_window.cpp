#include "host/window/run_window.h"

#include <pthread.h>

#include <QApplication>
#include <atomic>
#include <string>
#include <thread>

#include "host/window/control_window.h"
#include "host/window_host.h"

namespace quorvi::host {

int run_control_window(WindowHost& host, const std::filesystem::path& ini,
                       const sigset_t& stop_signals) {
    // Our own options are parsed already; Qt's come from its environment variables.
    static int qt_argc = 1;
    static char program[] = "srvquorvi";
    static char* qt_argv[] = {program, nullptr};
    QApplication app(qt_argc, qt_argv);
    QApplication::setApplicationName("Server");
    // The window hides while the listener runs; only the window itself ends the process.
    QApplication::setQuitOnLastWindowClosed(false);

    ControlWindow window(host, {.ini = ini});
    window.show();
    window.activateWindow();

    // A signal ends the event loop as closing a stopped window does.
    std::atomic<bool> finished{false};
    std::atomic<bool> signalled{false};
    std::thread signal_waiter([&] {
        int sig = 0;
        sigwait(&stop_signals, &sig);
        signalled = true;
        if (finished) return;
        host.log(std::string("stopping on ") + (sig == SIGINT ? "SIGINT" : "SIGTERM"));
        QMetaObject::invokeMethod(
            &app, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    });

    const int status = QApplication::exec();
    finished = true;
    // Wakes the waiter, which takes the signal as the end of its watch.
    if (!signalled) pthread_kill(signal_waiter.native_handle(), SIGTERM);
    signal_waiter.join();
    return status;
}

}  // namespace quorvi::host
