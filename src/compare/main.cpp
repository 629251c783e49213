// quorvi-compare: the comparing proxy that a shop puts in front of its clients before it
// switches servers (docs/compare.md).
#include <pthread.h>
#include <csignal>
#include <cstdio>
#include <iostream>

#include "compare/options.h"
#include "compare/proxy.h"
#include "compare/report.h"
#include "compare/shadow.h"
#include "methods/register_all.h"
#include "module/catalogue.h"
#include "module/db/pool.h"
#include "module/module.h"
#include "ops/logger.h"

using namespace quorvi;

namespace {

// The methods the candidate serves and what each does to the database: the server's own
// registry, built as the server builds it. The pool opens no connection until a call borrows
// one, and none is ever made here.
compare::MethodTable method_table(const std::vector<std::string>& unordered) {
    db::Pool pool{db::ConnectionSettings{}};
    module::Catalogue catalogue;
    module::PasswordCipher passwords;
    module::Services services{pool, catalogue, {}, passwords};
    transport::Registry registry;
    module::Module m(registry, services);
    methods::register_all(m);
    compare::MethodTable table = compare::method_table_of(registry);
    for (const auto& name : unordered) {
        // A misspelt name ends the start instead of being ignored. main calls this inside its
        // second try block, so the exception is logged and the exit status is 1, unlike the 2 of a
        // bad option.
        const auto it = table.find(name);
        if (it == table.end()) throw std::invalid_argument("--unordered: no method " + name);
        it->second.rows_unordered = true;
    }
    return table;
}

}  // namespace

int main(int argc, char** argv) {
    compare::Options o;
    try {
        o = compare::parse_options(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::invalid_argument& e) {
        std::cerr << "quorvi-compare: " << e.what() << "\n" << compare::kUsage;
        return 2;
    }
    if (o.help) {
        std::cout << compare::kUsage;
        return 0;
    }
    // parse_options keeps the level as plain text; the name is checked here, before anything is
    // logged or started.
    const auto level = ops::log_level_from_name(o.log_level);
    if (!level) {
        std::cerr << "quorvi-compare: unknown log level " << o.log_level << "\n";
        return 2;
    }
    ops::set_log_level(*level);

    // The signals are taken by the main thread alone, from sigwait.
    sigset_t signals;
    sigemptyset(&signals);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGUSR1}) sigaddset(&signals, s);
    // Threads inherit the mask of the thread that creates them, so the block has to come before
    // the network threads start. In a thread with these signals unblocked they would take their
    // default action and end the process.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // A write to a peer that has gone then comes back as an error and does not kill the process.
    std::signal(SIGPIPE, SIG_IGN);

    try {
        const compare::MethodTable methods = method_table(o.unordered);
        std::map<std::string, std::string, std::less<>> kinds;
        for (const auto& [name, info] : methods)
            kinds.emplace(name, std::string(to_string(info.kind)));
        // Declaration order matters: locals are destroyed in reverse, so the proxy stops its
        // threads before the shadow and the report they refer to are gone.
        compare::Report report(kinds);
        compare::Shadow shadow(o.shadow, methods, report);
        // The figures include a count held by the proxy, yet the callback is needed to construct
        // that proxy. The pointer bridges this: it is null until the constructor returns, and it
        // is set before start() runs a thread that could use the callback.
        compare::Proxy* proxy_ptr = nullptr;
        compare::Proxy proxy(o.proxy, report, shadow, [&] {
            compare::ProxyFigures f;
            f.primary = o.shadow.primary.text();
            f.candidate = o.shadow.candidate.text();
            f.mirror_writes = o.shadow.mirror_writes;
            f.candidate_writable = o.shadow.candidate_writable;
            f.queued = shadow.queued();
            f.queue_limit = shadow.queue_limit();
            f.other_requests = proxy_ptr ? proxy_ptr->other_requests() : 0;
            return f;
        });
        proxy_ptr = &proxy;
        proxy.start(o.port, o.admin_port, o.admin);
        std::string line = "quorvi-compare listens on port " + std::to_string(proxy.port());
        if (o.admin) line += ", its report on port " + std::to_string(proxy.admin_port());
        line += "; primary " + o.shadow.primary.text() + ", candidate " + o.shadow.candidate.text();
        line += o.shadow.mirror_writes ? ", writes mirrored" : ", writes to the primary only";
        ops::log(ops::LogLevel::Notice, line);

        for (;;) {
            int sig = 0;
            sigwait(&signals, &sig);
            if (sig == SIGUSR1 || sig == SIGHUP) {
                // A report that cannot be written must not end the relaying, so the failure is
                // logged and the wait for signals goes on.
                try {
                    const auto [json, html] = proxy.write_report();
                    ops::log(ops::LogLevel::Notice,
                             "report written to " + json.string() + " and " + html.string());
                } catch (const std::exception& e) {
                    ops::log(ops::LogLevel::Error,
                             std::string("cannot write the report: ") + e.what());
                }
                continue;
            }
            break;
        }
        // The order counts: after stop() no connection offers further calls, drain() then gets
        // five seconds for those already taken, and the report comes last so that it can include
        // them.
        proxy.stop();
        shadow.drain(std::chrono::seconds(5));
        const auto [json, html] = proxy.write_report();
        ops::log(ops::LogLevel::Notice,
                 "stopped; report written to " + json.string() + " and " + html.string());
    } catch (const std::exception& e) {
        ops::log(ops::LogLevel::Error, std::string("quorvi-compare: ") + e.what());
        return 1;
    }
    return 0;
}
