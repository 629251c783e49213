// Slow and hostile clients beside a normal load:
//
//   hostile_clients attack --port P --slow N --silent M --load C --seconds S
//                          --header-timeout-seconds T
//       C connections call in a loop for S seconds alone (the baseline), then again while N
//       connections send their request one byte a second and M connect and say nothing.
//       Prints both latency profiles and when the server closed the hostile connections.
//   hostile_clients limit --port P --connections K --max-connections L
//       Holds K idle connections where the server allows L: those beyond L must get the
//       503 refusal and be closed.
// Exits 1 when a normal call failed, or a hostile connection was not closed in time.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include <boost/asio.hpp>

#include "http_link.h"
#include "wait.h"

namespace quorvi::reliability {
namespace {

namespace net = boost::asio;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// How long after the header timeout the server may take to close a hostile connection: the
// timers of hundreds of connections run out together, on a machine that may be busy.
constexpr long kClosedAtMost = 15;

// Options come in pairs after the command at argv[1], so `--port 8080` is stored as port = 8080. A
// repeated name keeps its last value and a name without `--` throws. A last name with no value
// after it is skipped, so need() then reports it as missing.
std::map<std::string, long> parse(int argc, char** argv) {
    std::map<std::string, long> o;
    for (int i = 2; i + 1 < argc; i += 2) {
        std::string name = argv[i];
        if (!name.starts_with("--")) throw std::invalid_argument("unexpected " + name);
        o[name.substr(2)] = std::stol(argv[i + 1]);
    }
    return o;
}

long need(const std::map<std::string, long>& o, const std::string& name) {
    auto it = o.find(name);
    if (it == o.end()) throw std::invalid_argument("--" + name + " is required");
    return it->second;
}

struct Latencies {
    std::vector<double> ms;
    long failed = 0;
    std::string first_failure;

    double at(double q) {
        if (ms.empty()) return 0;
        std::sort(ms.begin(), ms.end());
        return ms[std::min(ms.size() - 1,
                           static_cast<std::size_t>(q * static_cast<double>(ms.size())))];
    }
};

// `connections` terminals calling in a loop for `seconds`.
Latencies normal_load(unsigned short port, int connections, long seconds) {
    Latencies all;
    std::mutex mutex;
    const auto until = Clock::now() + std::chrono::seconds(seconds);
    std::vector<std::thread> threads;
    for (int t = 0; t < connections; ++t) {
        // `t` is copied because the loop changes it while the thread runs. The rest is taken by
        // reference, which holds because every thread is joined before these locals go away.
        threads.emplace_back([&, t] {
            HttpLink link("127.0.0.1", {port}, 0, 30s);
            Latencies mine;
            // The clock is read between calls, so a call begun just before `until` is still
            // finished and counted, and the run can outlast `seconds` by that call.
            for (long n = 0; Clock::now() < until; ++n) {
                // Even threads begin with the first target and odd ones with the echo, then each
                // alternates, so both kinds of call run side by side. The counter gives each echo
                // of a thread a new text.
                const bool read = (n + t) % 2 == 0;
                const std::string target =
                    read ? "/datasnap/rest/TSM/UltimoGrupo"
                         : "/datasnap/rest/TSM/EchoString/x" + std::to_string(n);
                const auto start = Clock::now();
                const auto r = link.send("GET", target);
                // The time is noted before the answer is judged, so failed calls are part of the
                // percentiles and of the number of calls printed.
                mine.ms.push_back(
                    std::chrono::duration<double, std::milli>(Clock::now() - start).count());
                if (!r || r->status != 200) {
                    ++mine.failed;
                    if (mine.first_failure.empty())
                        mine.first_failure = r ? r->body.substr(0, 200) : link.last_failure();
                }
            }
            // Each thread gathers its own figures and takes the lock once, at its end, so that
            // waiting for the mutex does not disturb the times being measured.
            std::lock_guard lock(mutex);
            all.ms.insert(all.ms.end(), mine.ms.begin(), mine.ms.end());
            all.failed += mine.failed;
            if (all.first_failure.empty()) all.first_failure = mine.first_failure;
        });
    }
    for (auto& th : threads) th.join();
    return all;
}

// A connection that sends `request` one byte a second (or nothing), and notes when and how the
// server ends it.
struct Hostile : std::enable_shared_from_this<Hostile> {
    Hostile(net::io_context& ioc, std::string request)
        : socket(ioc), timer(ioc), text(std::move(request)) {}

    // `tried`, when given, counts the connections whose attempt to connect has ended.
    void start(unsigned short port, std::atomic<long>* tried = nullptr) {
        socket.async_connect({net::ip::make_address("127.0.0.1"), port},
                             [self = shared_from_this(), tried](auto ec) {
                                 if (tried != nullptr) ++*tried;
                                 if (ec) {
                                     self->failed_to_connect = true;
                                     return;
                                 }
                                 self->connected = Clock::now();
                                 self->read();
                                 self->drip();
                             });
    }
    void read() {
        socket.async_read_some(net::buffer(buf),
                               [self = shared_from_this()](auto ec, std::size_t n) {
                                   self->answer.append(self->buf.data(), n);
                                   if (ec) {
                                       self->closed = Clock::now();
                                       self->timer.cancel();
                                       return;
                                   }
                                   self->read();
                               });
    }
    void drip() {
        if (sent >= text.size() || closed) return;
        timer.expires_after(1s);
        timer.async_wait([self = shared_from_this()](auto ec) {
            if (ec || self->closed) return;
            net::async_write(self->socket, net::buffer(&self->text[self->sent], 1),
                             [self](auto, std::size_t) {});
            ++self->sent;
            self->drip();
        });
    }

    tcp::socket socket;
    net::steady_timer timer;
    std::string text;
    std::size_t sent = 0;
    std::array<char, 512> buf{};
    std::string answer;
    bool failed_to_connect = false;
    Clock::time_point connected{};
    std::optional<Clock::time_point> closed;
};

struct Closing {
    long open = 0, refused_connect = 0, closed = 0, answered_408 = 0, answered_503 = 0;
    // `first_s` starts above any real time so that the first closing replaces it. It means nothing
    // while `closed` is 0, which is why the printing and the verdict test that count.
    double first_s = 1e9, last_s = 0;

    void add(const Hostile& h) {
        // This must be asked first: a connection that failed also has no closing time and would
        // otherwise be counted as still open.
        if (h.failed_to_connect) {
            ++refused_connect;
            return;
        }
        if (!h.closed) {
            ++open;
            return;
        }
        ++closed;
        const double s = std::chrono::duration<double>(*h.closed - h.connected).count();
        first_s = std::min(first_s, s);
        last_s = std::max(last_s, s);
        if (h.answer.starts_with("HTTP/1.1 408")) ++answered_408;
        if (h.answer.starts_with("HTTP/1.1 503")) ++answered_503;
    }
};

void print_profile(const char* name, Latencies& l) {
    std::printf("  %s: %zu calls, %ld failed, p50 %.1f ms, p99 %.1f ms, max %.1f ms\n", name,
                l.ms.size(), l.failed, l.at(0.5), l.at(0.99), l.ms.empty() ? 0 : l.at(1.0));
    if (!l.first_failure.empty()) std::printf("  first failure: %s\n", l.first_failure.c_str());
}

int attack(const std::map<std::string, long>& o) {
    const auto port = static_cast<unsigned short>(need(o, "port"));
    const long slow = need(o, "slow"), silent = need(o, "silent");
    const int load = static_cast<int>(need(o, "load"));
    const long seconds = need(o, "seconds"), timeout = need(o, "header-timeout-seconds");

    Latencies baseline = normal_load(port, load, seconds);

    net::io_context ioc;
    std::vector<std::shared_ptr<Hostile>> slow_ones, silent_ones;
    std::atomic<long> tried{0};
    // Longer than any header timeout at one byte a second.
    const std::string request = "GET /datasnap/rest/TSM/EchoString/slow HTTP/1.1\r\nHost: x\r\n" +
                                std::string("X-Padding: ") + std::string(200, 'p') + "\r\n\r\n";
    for (long i = 0; i < slow; ++i) {
        slow_ones.push_back(std::make_shared<Hostile>(ioc, request));
        slow_ones.back()->start(port, &tried);
    }
    for (long i = 0; i < silent; ++i) {
        silent_ones.push_back(std::make_shared<Hostile>(ioc, ""));
        silent_ones.back()->start(port, &tried);
    }
    // Runs out of work once the server has closed every hostile connection.
    std::thread io([&] {
        ioc.run_for(std::chrono::seconds(std::max(seconds, timeout) + timeout + kClosedAtMost));
    });
    // The hostile connections are in before the load starts.
    if (!test::wait_until([&] { return tried == slow + silent; }))
        std::printf("  only %ld of %ld hostile connections had connected\n", tried.load(),
                    slow + silent);
    Latencies attacked = normal_load(port, load, seconds);
    io.join();

    Closing slow_closing, silent_closing;
    for (const auto& h : slow_ones) slow_closing.add(*h);
    for (const auto& h : silent_ones) silent_closing.add(*h);
    std::printf("hostile clients: %ld slow, %ld silent, %d normal connections\n", slow, silent,
                load);
    print_profile("normal load alone", baseline);
    print_profile("normal load under attack", attacked);
    auto show = [&](const char* name, const Closing& c) {
        std::printf(
            "  %s: %ld closed by the server (%ld with 408) after %.1f to %.1f s, %ld still open, "
            "%ld could not connect (header timeout %ld s)\n",
            name, c.closed, c.answered_408, c.closed ? c.first_s : 0.0, c.last_s, c.open,
            c.refused_connect, timeout);
    };
    show("slow", slow_closing);
    show("silent", silent_closing);
    std::printf(
        "== hostile clients: p99 %.1f ms under %ld slow + %ld silent connections, %.1f ms "
        "without; hostile connections closed after %.1f-%.1f s (timeout %ld s)\n",
        attacked.at(0.99), slow, silent, baseline.at(0.99),
        std::min(slow_closing.first_s, silent_closing.first_s),
        std::max(slow_closing.last_s, silent_closing.last_s), timeout);

    bool ok = baseline.failed == 0 && attacked.failed == 0;
    for (const Closing* c : {&slow_closing, &silent_closing}) {
        ok = ok && c->open == 0 && c->refused_connect == 0 &&
             (c->closed == 0 || (c->first_s >= static_cast<double>(timeout) - 1.0 &&
                                 c->last_s <= static_cast<double>(timeout + kClosedAtMost)));
    }
    ok = ok && slow_closing.answered_408 == slow_closing.closed;
    return ok ? 0 : 1;
}

int limit(const std::map<std::string, long>& o) {
    const auto port = static_cast<unsigned short>(need(o, "port"));
    const long count = need(o, "connections"), max = need(o, "max-connections");
    net::io_context ioc;
    std::vector<std::shared_ptr<Hostile>> held;
    for (long i = 0; i < count; ++i) {
        held.push_back(std::make_shared<Hostile>(ioc, ""));
        held.back()->start(port);
        ioc.run_for(5ms);  // in order, so that the first `max` are the ones served
    }
    // Until those beyond the limit are answered and closed; then a moment more, in which none
    // of the others may be closed.
    const auto ended = [&] {
        long n = 0;
        for (const auto& h : held) n += h->closed || h->failed_to_connect ? 1 : 0;
        return n;
    };
    for (const auto until = Clock::now() + test::kPatience;
         ended() < count - max && Clock::now() < until;)
        ioc.run_for(20ms);
    ioc.run_for(1s);
    Closing c;
    for (const auto& h : held) c.add(*h);
    std::printf(
        "== connection limit: %ld connections where %ld are allowed: %ld refused with 503 "
        "and closed, %ld held open\n",
        count, max, c.answered_503, c.open);
    return c.answered_503 == count - max && c.open == max ? 0 : 1;
}

}  // namespace
}  // namespace quorvi::reliability

int main(int argc, char** argv) {
    using namespace quorvi::reliability;
    try {
        const std::string command = argc > 1 ? argv[1] : "";
        const auto o = parse(argc, argv);
        if (command == "attack") return attack(o);
        // Both commands return 0 or 1 as their verdict, while a wrong option or another exception
        // ends with 2, so a script can tell a failed test from a bad call.
        if (command == "limit") return limit(o);
    } catch (const std::exception& e) {
        std::cerr << "hostile_clients: " << e.what() << "\n";
        return 2;
    }
    std::cerr << "usage: hostile_clients attack --port P --slow N --silent M --load C --seconds S "
                 "--header-timeout-seconds T\n"
                 "       hostile_clients limit --port P --connections K --max-connections L\n";
    return 2;
}
