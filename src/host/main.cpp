// The server process: reads its settings and serves until SIGINT or SIGTERM asks it to stop.
// On a desktop the control window starts and stops the listener and may end the process;
// without one the listener starts at once.
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "host/controller.h"
#include "host/controller_window_host.h"
#include "host/database.h"
#include "host/database_tool.h"
#include "host/instance_lock.h"
#include "host/machine_sizing.h"
#include "host/memory_tuning.h"
#include "host/operations.h"
#include "host/reload.h"
#include "host/server_settings.h"
#include "host/service_notify.h"
#include "host/window/display.h"
#include "host/window_module.h"
#include "methods/register_all.h"
#include "module/catalogue.h"
#include "module/module.h"
#include "transport/log.h"

namespace {

namespace fs = std::filesystem;
using namespace quorvi;

// What the command line asked for. An empty path means the option was not given and configure
// picks the default; database_command holds a value only when the process is to run a database
// command and exit.
struct Options {
    fs::path ini;
    fs::path connection_definitions;
    bool headless = false;
    bool window = false;
    std::optional<host::DatabaseCommand> database_command;
};

void usage(std::ostream& out) {
    out << "usage: srvquorvi [--ini FILE] [--connection-defs FILE] [--headless | --window]\n"
           "  --ini FILE              settings file (default: Srv.ini beside the executable)\n"
           "  --connection-defs FILE  connection definitions holding [QuorviCon]\n"
           "                          (default: FDConnectionDefs.ini beside the settings file)\n"
           "  --headless              no control window; the listener starts at once\n"
           "  --window                the control window (the default when there is a display)\n"
           "  --check-database        report what the database lacks for this server, then exit\n"
           "                          (status 0 when ready, 1 when not, 2 when unreachable)\n"
           "  --upgrade-database      add what the check found missing, where no row blocks it,\n"
           "                          printing each statement; never drops or narrows anything\n"
           "    --dry-run             print the statements only\n"
           "    --seal-passwords      also seal the passwords stored in the clear\n"
           "The database password may come from the QUORVI_DB_PASSWORD variable, the key of\n"
           "stored passwords from QUORVI_PASSWORD_KEY (64 hexadecimal digits) instead of the\n"
           "file named by PasswordKeyFile in [Servidor] of the settings file.\n"
           "Without the window, SIGHUP reads the settings file again and applies the limits,\n"
           "timeouts, client networks and users that may change while serving.\n";
}

// Follows the kernel's link to the running binary, so the result does not depend on how the
// process was launched. If the link cannot be read, the current directory is used.
fs::path executable_dir() {
    std::error_code ec;
    auto exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::current_path() : exe.parent_path();
}

// A thousand keep-alive clients need more descriptors than the usual soft limit of 1024.
void raise_descriptor_limit() {
    rlimit rl{};
    // Raising the soft limit up to the hard one needs no privilege. A failure is ignored and the
    // process goes on with the limit it has.
    if (getrlimit(RLIMIT_NOFILE, &rl) == 0 && rl.rlim_cur < rl.rlim_max) {
        rl.rlim_cur = rl.rlim_max;
        setrlimit(RLIMIT_NOFILE, &rl);
    }
}

// The outcome of configure: the settings file's path and everything read from it. main keeps it
// until it returns, because the services use its password cipher.
struct Configuration {
    fs::path ini;
    host::ServerSettings settings;
    host::WatchSettings watch;
    module::PasswordCipher passwords;
};

// The settings file (created when missing, for the server) and what it names; nothing when it
// cannot be used, which is logged.
std::optional<Configuration> configure(const Options& opt, bool create_missing) {
    Configuration c;
    c.ini = opt.ini.empty() ? executable_dir() / "Srv.ini" : opt.ini;
    try {
        // Runs before the load, so c.settings still holds its defaults and a new file gets the
        // default port text.
        if (create_missing) host::create_server_settings_if_missing(c.ini, c.settings.port_text);
        c.settings = host::load_server_settings(c.ini);
        c.watch = host::load_watch_settings(c.ini);
        ops::set_log_level(c.watch.log_level);
        c.passwords = host::password_cipher(c.settings, std::getenv(host::kPasswordKeyVariable));
    } catch (const std::exception& e) {
        ops::log(ops::LogLevel::Error, std::string("configuration error: ") + e.what());
        return std::nullopt;
    }
    // The command line wins over the settings file, and the last resort lies beside the settings
    // file: /srv/q/Srv.ini leads to /srv/q/FDConnectionDefs.ini.
    if (!opt.connection_definitions.empty()) {
        c.settings.connection_definitions = opt.connection_definitions;
    } else if (c.settings.connection_definitions.empty()) {
        c.settings.connection_definitions = c.ini.parent_path() / "FDConnectionDefs.ini";
    }
    return c;
}

// Passes false to configure so that examining a database never creates a settings file as a side
// effect.
int run_database_command(const Options& opt) {
    const std::optional<Configuration> conf = configure(opt, false);
    if (!conf) return 2;
    return host::run_database_command(*opt.database_command, conf->settings.connection_definitions,
                                      conf->passwords, std::cout);
}

// Reads the command line into `opt`; an exit status when the process ends here, having said
// why (or printed the usage).
std::optional<int> read_options(int argc, char** argv, Options& opt) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        auto value = [&]() -> fs::path {
            if (i + 1 >= argc) {
                std::cerr << a << " needs a value\n";
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--ini") {
            opt.ini = value();
        } else if (a == "--connection-defs") {
            opt.connection_definitions = value();
        } else if (a == "--headless") {
            opt.headless = true;
        } else if (a == "--window") {
            opt.window = true;
        } else if (a == "--check-database") {
            opt.database_command.emplace();
        } else if (a == "--upgrade-database") {
            opt.database_command.emplace().upgrade = true;
        } else if (a == "--dry-run" || a == "--seal-passwords") {
            if (!opt.database_command || !opt.database_command->upgrade) {
                std::cerr << a << " goes with --upgrade-database, after it\n";
                return 2;
            }
            (a == "--dry-run" ? opt.database_command->dry_run
                              : opt.database_command->seal_passwords) = true;
        } else if (a == "--help" || a == "-h") {
            usage(std::cout);
            return 0;
        } else {
            std::cerr << "unknown option " << a << "\n";
            usage(std::cerr);
            return 2;
        }
    }
    return std::nullopt;
}

// Loads the control window into `window` when there is a display for it, leaving it empty
// otherwise; an exit status when --window asked for a window that cannot be shown.
std::optional<int> choose_window(const Options& opt, host::WindowModule& window) {
    if (opt.window && opt.headless) {
        std::cerr << "--window and --headless exclude each other\n";
        return 2;
    }
    const host::DisplayCheck display = opt.headless ? host::DisplayCheck{} : host::check_display();
    if (opt.window && !display.named) {
        std::cerr << "--window needs a display, and neither DISPLAY nor WAYLAND_DISPLAY is set;"
                     " run with --headless\n";
        return 2;
    }
    if (opt.window && !display.usable()) {
        std::cerr << "--window: " << display.problem << "; run with --headless\n";
        return 2;
    }
    if (display.named && !display.usable()) {
        log_line(display.problem + "; running without the control window");
    }
    if (display.usable()) {
        window = host::load_window_module(executable_dir());
        if (window.run == nullptr) {
            if (opt.window) {
                std::cerr << "--window: " << window.problem << "; run with --headless\n";
                return 2;
            }
            log_line(window.problem + "; running without the control window");
        }
    }
    return std::nullopt;
}

struct Signals {
    sigset_t stop;  // SIGINT and SIGTERM
    sigset_t wait;  // what the main thread waits for: stop, and SIGHUP without the window
};

// Blocks the signals that sigwait takes later; every thread started afterwards inherits the
// mask.
Signals block_signals(bool windowed) {
    Signals s{};
    sigemptyset(&s.stop);
    sigaddset(&s.stop, SIGINT);
    sigaddset(&s.stop, SIGTERM);
    // Without the window SIGHUP reloads the settings; with it, it keeps its usual meaning.
    s.wait = s.stop;
    if (!windowed) sigaddset(&s.wait, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &s.wait, nullptr);
    signal(SIGPIPE, SIG_IGN);
    return s;
}

void warn_about_password_key(const host::ServerSettings& settings,
                             const module::PasswordCipher& passwords) {
    if (!passwords.has_key()) {
        ops::log(ops::LogLevel::Warning,
                 "no password key configured: stored passwords cannot be written or read "
                 "(PasswordKeyFile in [Servidor] of Srv.ini, or QUORVI_PASSWORD_KEY)");
    } else if (const char* env = std::getenv(host::kPasswordKeyVariable);
               (env == nullptr || *env == '\0') && !settings.password_key_file.empty()) {
        std::error_code ec;
        const auto perms = fs::status(settings.password_key_file, ec).permissions();
        if (!ec && (perms & (fs::perms::group_all | fs::perms::others_all)) != fs::perms::none) {
            ops::log(ops::LogLevel::Warning,
                     "the password key file " + settings.password_key_file.string() +
                         " is open to other users; make it readable by the server's user only");
        }
    }
}

// The remote methods, registered before anything reads the registry.
struct Methods {
    explicit Methods(module::Services& services) : server_module(registry, services) {
        methods::register_all(server_module);
    }
    transport::Registry registry;
    module::Module server_module;
};

dataset::Limits dataset_limits(const host::ServerSettings& settings) {
    dataset::Limits limits;
    limits.max_inflated_bytes = settings.max_inflated_bytes;
    return limits;
}

// What serves, wired together; the members are built in this order and torn down in reverse.
struct Server {
    Server(const host::ServerSettings& settings, const module::PasswordCipher& passwords)
        : pool(host::connection_source(settings.connection_definitions),
               host::pool_options(settings)),
          read_pool(read_pool_of(settings)),
          services{pool,
                   catalogue,
                   dataset_limits(settings),
                   passwords,
                   settings.generic_read_only,
                   read_pool.get()},
          methods(services),
          database_check(settings.connection_definitions),
          controller(methods.registry, settings) {}

    // [QuorviConRead] is looked for once, at start; its settings are read again as its
    // connections open, as [QuorviCon]'s are.
    static std::unique_ptr<db::Pool> read_pool_of(const host::ServerSettings& settings) {
        if (!host::has_connection_definition(settings.connection_definitions,
                                             host::kReadConnectionName))
            return nullptr;
        return std::make_unique<db::Pool>(
            host::connection_source(settings.connection_definitions, host::kReadConnectionName),
            host::pool_options(settings));
    }

    db::Pool pool;
    std::unique_ptr<db::Pool> read_pool;
    module::Catalogue catalogue;
    module::Services services;
    Methods methods;
    // A database taken over from an older server may lack what makes resent sales safe.
    host::StartupDatabaseCheck database_check;
    host::Controller controller;
};

int run_window(host::WindowModule& window, host::Controller& controller, const fs::path& ini,
               const sigset_t& stop_signals) {
    host::ControllerWindowHost window_host(controller);
    const int status = window.run(window_host, ini.c_str(), &stop_signals);
    controller.stop();
    return status;
}

// Starts the listener and serves until SIGINT or SIGTERM; SIGHUP reads the settings again.
int run_headless(Configuration& conf, host::Controller& controller, const sigset_t& wait_signals) {
    try {
        controller.start(conf.settings.port_text);
    } catch (const std::system_error& e) {
        ops::log(ops::LogLevel::Error, std::string("bind failed: ") + e.what());
        return 1;
    } catch (const std::exception& e) {
        ops::log(ops::LogLevel::Error, std::string("cannot start: ") + e.what());
        return 1;
    }

    host::notify_service_manager("READY=1");

    int sig = 0;
    while (sigwait(&wait_signals, &sig) == 0 && sig == SIGHUP) {
        host::notify_service_manager("RELOADING=1");
        host::reload_settings(conf.ini, conf.settings, conf.watch, controller);
        host::notify_service_manager("READY=1");
    }
    log_line(std::string("stopping on ") + (sig == SIGINT ? "SIGINT" : "SIGTERM"));
    host::notify_service_manager("STOPPING=1");
    controller.stop();
    return 0;
}

// Wires the server and runs it, with the window or without.
int serve(const Options& opt, host::WindowModule& window) {
    const bool windowed = window.run != nullptr;

    // Named lock first, as the process has always done; a second process carries on and
    // then fails to bind the port.
    host::InstanceLock lock("SrvQuorvi");
    raise_descriptor_limit();
    const Signals signals = block_signals(windowed);

    std::optional<Configuration> conf = configure(opt, true);
    if (!conf) return 2;
    warn_about_password_key(conf->settings, conf->passwords);
    host::apply_sizing(
        conf->settings,
        host::machine_sizing(host::usable_cores(), host::database_limits(host::connection_source(
                                                       conf->settings.connection_definitions))));
    host::log_configuration(conf->settings, conf->watch, conf->ini);

    Server server(conf->settings, conf->passwords);
    std::unique_ptr<ops::AdminServer> admin;
    try {
        admin = host::start_admin(conf->settings, conf->watch, server.controller, server.pool);
    } catch (const std::exception& e) {
        ops::log(ops::LogLevel::Error, std::string("admin listener: ") + e.what());
        return 1;
    }
    if (windowed) return run_window(window, server.controller, conf->ini, signals.stop);
    return run_headless(*conf, server.controller, signals.wait);
}

}  // namespace

int main(int argc, char** argv) {
    host::tune_memory();
    Options opt;
    if (const auto status = read_options(argc, argv, opt)) return *status;
    if (opt.database_command) return run_database_command(opt);
    host::WindowModule window;
    if (const auto status = choose_window(opt, window)) return *status;
    return serve(opt, window);
}
