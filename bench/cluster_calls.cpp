// Calls per second through HAProxy in front of several servers, beside one of those servers
// called directly, in the same run: each of N sessions on its own keep-alive connection calls
// EchoString (no database) and then UltimoGrupo (one database read) as fast as it is answered.
// scripts/cluster.sh --check starts the cluster and runs this. Prints figures; asserts nothing
// beyond every call being answered 200.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "http_client.h"

using namespace quorvi;
using Clock = std::chrono::steady_clock;

namespace {

struct Figures {
    double per_second = 0;
    long failures = 0;
};

Figures measure(unsigned short port, const std::string& target, int sessions, double seconds) {
    std::atomic<long> calls{0}, failures{0};
    std::atomic<bool> stop{false};
    std::latch ready(sessions + 1);
    std::vector<std::thread> threads;
    for (int s = 0; s < sessions; ++s) {
        threads.emplace_back([&] {
            test::HttpClient c(port);
            c.call(target);  // opens the session, which every later call names
            ready.arrive_and_wait();
            long mine = 0, failed = 0;
            while (!stop.load(std::memory_order_relaxed)) {
                try {
                    if (c.call(target).status == 200) {
                        ++mine;
                    } else {
                        ++failed;
                    }
                } catch (const std::exception&) {
                    ++failed;
                }
            }
            calls += mine;
            failures += failed;
        });
    }
    ready.arrive_and_wait();
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    stop = true;
    for (auto& t : threads) t.join();
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    return {static_cast<double>(calls) / elapsed, failures};
}

}  // namespace

int main(int argc, char** argv) {
    unsigned short port = 0, baseline = 0;
    int sessions = 16;
    double seconds = 5;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const char* value = argv[i + 1];
        if (name == "--port") {
            port = static_cast<unsigned short>(std::atoi(value));
        } else if (name == "--baseline-port") {
            baseline = static_cast<unsigned short>(std::atoi(value));
        } else if (name == "--sessions") {
            sessions = std::atoi(value);
        } else if (name == "--seconds") {
            seconds = std::atof(value);
        }
    }
    if (port == 0 || baseline == 0 || sessions < 1 || seconds <= 0) {
        std::fprintf(stderr,
                     "usage: bench_cluster_calls --port HAPROXY_PORT --baseline-port SERVER_PORT "
                     "[--sessions N] [--seconds S]\n");
        return 2;
    }
    std::printf(
        "calls per second, %d sessions, %.0f s per figure (one machine; the servers share "
        "its cores)\n",
        sessions, seconds);
    std::printf("  %-12s %16s %22s %8s\n", "method", "one server alone", "servers via HAProxy",
                "ratio");
    long failures = 0;
    for (const char* method : {"EchoString/x", "UltimoGrupo"}) {
        const std::string target = std::string("/datasnap/rest/TSM/") + method;
        const Figures one = measure(baseline, target, sessions, seconds);
        const Figures many = measure(port, target, sessions, seconds);
        failures += one.failures + many.failures;
        const std::string name(method, std::strcspn(method, "/"));
        std::printf("  %-12s %16.0f %22.0f %8.2f\n", name.c_str(), one.per_second, many.per_second,
                    one.per_second > 0 ? many.per_second / one.per_second : 0.0);
    }
    if (failures > 0) std::printf("  calls not answered 200: %ld\n", failures);
    return failures > 0 ? 1 : 0;
}
