// Plays sale terminals against one server or several, and checks the ledger they leave:
//
//   terminal_load prepare --tag T
//   terminal_load run --host H --port P[,P2...] --terminals N --sales M --tag T
//                     [--deadline-seconds S] [--acknowledged FILE] [--call-timeout-seconds S]
//                     [--until-file FILE] [--errors FILE] [--timeline FILE]
//   terminal_load check --tag T --acknowledged FILE
//   terminal_load mixed --port P --connections N --calls M --tag T --server-pid PID
//                       [--warmup-calls W] [--acknowledged FILE]
//
// With --until-file, each terminal records at least M sales and goes on until FILE exists, so
// that a scenario can pace its faults by the sales stored and still have them all fall within
// the load, however fast this machine records sales. With --errors, each error answer is
// written to FILE as "<start> <end> <text>", its call's start and end in nanoseconds since
// the epoch (as `date +%s%N` prints them), so that a scenario can tell which calls began
// after a fault was over. With --timeline, every call's start and end (milliseconds since the
// epoch) and whether it was acknowledged are written to FILE, a call a line, so that a scenario
// can tell how long the calls failed after each of its faults and how many went through.
//
// mixed is the long run: reads, batch writes and sales from N connections, with the server's
// memory, descriptors and database connections compared between the end of a warm-up and the
// end of the run.
//
// The database of prepare and check is the one of the QUORVI_TEST_DB_* variables. Each
// terminal records its sales as the tills do (header, items, payments) and sends a call again
// until it is acknowledged: no answer, an error answer, or an expired session (a new one is
// opened) all mean "not stored yet".
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "http_link.h"
#include "ledger.h"
#include "mixed_load.h"
#include "module/db/error.h"
#include "sale_plan.h"
#include "test_db.h"

namespace quorvi::reliability {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// until_acknowledged takes a call as stored only on status 200 with exactly this result text.
constexpr const char* kUpdated = "Registro Atualizado";

struct Options {
    std::map<std::string, std::string> values;

    // A null fallback marks the option as required. An empty string is a valid fallback, which is
    // how run makes --acknowledged optional.
    std::string text(const std::string& name, const char* fallback = nullptr) const {
        auto it = values.find(name);
        if (it != values.end()) return it->second;
        if (fallback != nullptr) return fallback;
        throw std::invalid_argument("--" + name + " is required");
    }
    // Accepts non-negative whole numbers only. `used` must cover the whole text, so "12x" is
    // refused (2 of 3 characters read), and a value too large for long ends in the same message
    // through the catch.
    long integer(const std::string& name, const char* fallback = nullptr) const {
        const std::string t = text(name, fallback);
        std::size_t used = 0;
        long v = -1;
        try {
            v = std::stol(t, &used);
        } catch (const std::exception&) {
            used = 0;
        }
        if (used == 0 || used != t.size() || v < 0)
            throw std::invalid_argument("--" + name + " must be a whole number, not \"" + t + "\"");
        return v;
    }
};

// Options come in pairs after the command, so reading starts at index 2 and a name without a value
// is refused. When an option is repeated, the last value stands.
Options parse(int argc, char** argv) {
    Options o;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if (!a.starts_with("--") || i + 1 >= argc)
            throw std::invalid_argument("unexpected argument \"" + a + "\"");
        o.values[a.substr(2)] = argv[++i];
    }
    return o;
}

struct Figures {
    std::atomic<long> sent{0}, acknowledged{0}, resends{0}, failures{0};
    std::atomic<long> calls{0}, no_answer{0}, error_answers{0}, expired_sessions{0};
    std::atomic<long> slowest_error_ms{0};
    std::mutex mutex;
    std::map<std::string, long> errors;  // error answers by text, for the operator
    struct Timed {
        std::int64_t start_ns, end_ns;
        std::string text;
    };
    std::vector<Timed> timed;  // every error answer, for --errors

    void error(const std::string& text, std::chrono::system_clock::time_point start,
               std::chrono::system_clock::time_point end) {
        ++error_answers;
        const long ms = static_cast<long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(end - start).count());
        long seen = slowest_error_ms.load();
        while (ms > seen && !slowest_error_ms.compare_exchange_weak(seen, ms)) {
        }
        const auto ns = [](std::chrono::system_clock::time_point t) {
            return static_cast<std::int64_t>(
                std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count());
        };
        std::lock_guard lock(mutex);
        if (errors.size() < 20 || errors.contains(text)) ++errors[text];
        timed.push_back({ns(start), ns(end), text});
    }
};

// One call as the timeline keeps it.
struct TimedCall {
    std::int64_t start_ms = 0, end_ms = 0;
    bool acknowledged = false;
};

std::int64_t epoch_ms(std::chrono::system_clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

struct RunSettings {
    std::string host, tag;
    std::vector<unsigned short> ports;
    int terminals = 0;
    long sales = 0;
    std::optional<Clock::time_point> deadline;
    std::chrono::milliseconds call_timeout{60000};
    std::string until_file;

    bool more_after(long sale) const {
        if (deadline && Clock::now() >= *deadline) return false;
        if (sale < sales) return true;
        std::error_code ec;
        return !until_file.empty() && !std::filesystem::exists(until_file, ec);
    }
};

// Sends one call until it is acknowledged; false when the deadline came first.
bool until_acknowledged(HttpLink& link, const RunSettings& rs, Figures& fig,
                        std::vector<TimedCall>& timeline, const std::string& method,
                        const std::string& body) {
    const std::string target = "/datasnap/rest/TSM/%22" + method + "%22/";
    auto pause = 50ms;
    for (bool first = true;; first = false) {
        if (rs.deadline && Clock::now() >= *rs.deadline) return false;
        if (!first) {
            ++fig.resends;
            std::this_thread::sleep_for(pause);
            pause = std::min(pause * 2, std::chrono::milliseconds(1000));
        }
        ++fig.calls;
        // The wall clock: the scenario's own marks of its faults are taken from it.
        const auto start = std::chrono::system_clock::now();
        const auto reply = link.send("POST", target, body);
        const auto end = std::chrono::system_clock::now();
        TimedCall& timed = timeline.emplace_back();
        timed.start_ms = epoch_ms(start);
        timed.end_ms = epoch_ms(end);
        if (!reply) {
            ++fig.no_answer;
            continue;
        }
        if (reply->status == 403 && reply->body.find("SessionExpired") != std::string::npos) {
            ++fig.expired_sessions;
            link.forget_session();
            continue;
        }
        const auto result = reply->status == 200 ? result_text(reply->body) : std::nullopt;
        if (result && *result == kUpdated) {
            timed.acknowledged = true;
            return true;
        }
        fig.error(result
                      ? *result
                      : "HTTP " + std::to_string(reply->status) + " " + reply->body.substr(0, 200),
                  start, end);
    }
}

int run(const Options& o) {
    RunSettings rs;
    rs.host = o.text("host", "127.0.0.1");
    rs.ports = parse_ports(o.text("port"));
    rs.terminals = static_cast<int>(o.integer("terminals"));
    rs.sales = o.integer("sales");
    rs.tag = o.text("tag");
    check_tag(rs.tag);
    if (const long s = o.integer("deadline-seconds", "0"); s > 0)
        rs.deadline = Clock::now() + std::chrono::seconds(s);
    rs.call_timeout = std::chrono::seconds(o.integer("call-timeout-seconds", "60"));
    rs.until_file = o.text("until-file", "");
    const std::string acknowledged = o.text("acknowledged", "");
    const std::string errors_file = o.text("errors", "");
    const std::string timeline_file = o.text("timeline", "");

    Figures fig;
    std::vector<std::vector<SentSale>> sent(static_cast<std::size_t>(rs.terminals));
    std::vector<std::vector<TimedCall>> timelines(static_cast<std::size_t>(rs.terminals));
    const auto started = Clock::now();
    std::vector<std::thread> threads;
    for (int t = 0; t < rs.terminals; ++t) {
        threads.emplace_back([&, t] {
            HttpLink link(rs.host, rs.ports, static_cast<std::size_t>(t), rs.call_timeout);
            auto& timeline = timelines[static_cast<std::size_t>(t)];
            for (long s = 1; rs.more_after(s - 1); ++s) {
                const PlannedSale plan = plan_sale(rs.tag, t, s);
                const SaleLists lists = sale_lists(rs.tag, plan);
                ++fig.sent;
                const bool done =
                    until_acknowledged(link, rs, fig, timeline, "GetGravaVendasCabecalho",
                                       R"({"_parameters":[)" + lists.header + "]}") &&
                    until_acknowledged(link, rs, fig, timeline, "GetGravaVendasDetalhe",
                                       R"({"_parameters":[)" + lists.items + "]}") &&
                    until_acknowledged(link, rs, fig, timeline, "GetGravaVendasPagamento",
                                       R"({"_parameters":[)" + lists.payments + "]}");
                sent[static_cast<std::size_t>(t)].push_back({t, s, !done});
                if (!done) break;
                ++fig.acknowledged;
            }
        });
    }
    for (auto& th : threads) th.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    fig.failures = fig.sent - fig.acknowledged;

    if (!acknowledged.empty()) {
        std::vector<SentSale> all;
        for (const auto& v : sent) all.insert(all.end(), v.begin(), v.end());
        write_sent(acknowledged, all);
    }
    if (!errors_file.empty()) {
        std::ofstream out(errors_file);
        for (const auto& e : fig.timed) {
            std::string line = e.text;
            std::replace(line.begin(), line.end(), '\n', ' ');
            out << e.start_ns << ' ' << e.end_ns << ' ' << line << '\n';
        }
        if (!out) throw std::runtime_error("cannot write " + errors_file);
    }
    if (!timeline_file.empty()) {
        std::ofstream out(timeline_file);
        for (const auto& calls : timelines)
            for (const auto& c : calls)
                out << c.start_ms << ' ' << c.end_ms << ' ' << (c.acknowledged ? 1 : 0) << '\n';
        if (!out) throw std::runtime_error("cannot write " + timeline_file);
    }
    for (const auto& [text, n] : fig.errors)
        std::cerr << "error answer x" << n << ": " << text << "\n";
    std::printf(
        "terminal_load run: tag %s, sales sent %ld, acknowledged %ld, resends %ld, failures %ld; "
        "calls %ld, no answer %ld, error answers %ld (slowest %ld ms), expired sessions %ld, "
        "%.1f s, %.0f sales/s\n",
        rs.tag.c_str(), fig.sent.load(), fig.acknowledged.load(), fig.resends.load(),
        fig.failures.load(), fig.calls.load(), fig.no_answer.load(), fig.error_answers.load(),
        fig.slowest_error_ms.load(), fig.expired_sessions.load(), seconds,
        seconds > 0 ? static_cast<double>(fig.acknowledged) / seconds : 0.0);
    return fig.failures == 0 ? 0 : 1;
}

int prepare_command(const Options& o) {
    const std::string tag = o.text("tag");
    check_tag(tag);
    prepare(test::test_db_settings(), tag);
    std::printf("terminal_load prepare: tag %s, products %d-%d and lot %s at %.0f\n", tag.c_str(),
                first_product(tag), first_product(tag) + kProducts - 1, lot_of(tag).c_str(),
                kStartBalance);
    return 0;
}

int check_command(const Options& o) {
    const std::string tag = o.text("tag");
    check_tag(tag);
    const auto sent = read_sent(o.text("acknowledged"));
    const CheckFigures f = check(test::test_db_settings(), tag, sent);
    const std::size_t shown = std::min<std::size_t>(f.mismatches.size(), 50);
    for (std::size_t i = 0; i < shown; ++i) std::cout << "mismatch: " << f.mismatches[i] << "\n";
    std::printf(
        "terminal_load check: tag %s, acknowledged %zu, abandoned %zu; stored sales %zu, items "
        "%zu, payments %zu, receivables %zu; mismatches %zu\n",
        tag.c_str(), f.acknowledged, f.abandoned, f.stored_sales, f.stored_items, f.stored_payments,
        f.stored_receivables, f.mismatches.size());
    return f.mismatches.empty() ? 0 : 1;
}

}  // namespace
}  // namespace quorvi::reliability

int main(int argc, char** argv) {
    using namespace quorvi::reliability;
    const std::string usage =
        "usage: terminal_load prepare --tag T\n"
        "       terminal_load run --host H --port P[,P2...] --terminals N --sales M --tag T\n"
        "                         [--deadline-seconds S] [--acknowledged FILE]\n"
        "                         [--call-timeout-seconds S] [--until-file FILE]\n"
        "                         [--errors FILE] [--timeline FILE]\n"
        "       terminal_load check --tag T --acknowledged FILE\n"
        "       terminal_load mixed --port P --connections N --calls M --tag T --server-pid PID\n"
        "                           [--warmup-calls W] [--acknowledged FILE]\n";
    if (argc < 2) {
        std::cerr << usage;
        return 2;
    }
    const std::string command = argv[1];
    try {
        const Options o = parse(argc, argv);
        if (command == "run") return run(o);
        if (command == "prepare") return prepare_command(o);
        if (command == "check") return check_command(o);
        if (command == "mixed") return mixed_load(o.values);
        std::cerr << usage;
        return 2;
    } catch (const std::invalid_argument& e) {
        std::cerr << "terminal_load: " << e.what() << "\n" << usage;
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "terminal_load " << command << ": " << e.what() << "\n";
        return 1;
    }
}
