#include "mixed_load.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <latch>
#include <thread>
#include <utility>

#include "dataset/dataset_list.h"
#include "dataset/stream_writer.h"
#include "http_link.h"
#include "ledger.h"
#include "module/db/connection.h"
#include "sale_plan.h"
#include "test_db.h"
#include "wait.h"

namespace quorvi::reliability {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
// The result text a write must return to count as done. Calls made with a null expectation pass on
// status 200 alone.
constexpr const char* kUpdated = "Registro Atualizado";

// The memory figure stays 0 when no VmRSS line could be read, so mixed_load tests it before
// dividing by it.
struct Sample {
    long rss_kb = 0;
    long descriptors = 0;
    long db_connections = 0;
};

// The server's resident memory and open descriptors, and the database connections on the
// run's database other than the sampler's own.
Sample sample(long pid, db::Connection& sql) {
    Sample s;
    const std::string proc = "/proc/" + std::to_string(pid);
    std::ifstream status(proc + "/status");
    // substr(6) drops "VmRSS:", and stol skips the blanks and stops before the unit: "VmRSS:
    // 5120 kB" gives 5120.
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmRSS:")) s.rss_kb = std::stol(line.substr(6));
    std::error_code ec;
    // The error_code overloads end the loop instead of throwing when the directory cannot be
    // opened or read on, for instance because the process has ended. The count is then what was
    // seen so far.
    for (auto it = std::filesystem::directory_iterator(proc + "/fd", ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
        ++s.descriptors;
    s.db_connections = sql.scalar(
                              "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE "
                              "DB = DATABASE() AND ID <> CONNECTION_ID()")
                           .int64_or(-1);
    return s;
}

// A sample once the server has settled: two in a row, a moment apart, that agree on what it
// holds.
Sample settled_sample(long pid, db::Connection& sql) {
    Sample s = sample(pid, sql);
    test::wait_until([&] {
        std::this_thread::sleep_for(200ms);
        const Sample before = std::exchange(s, sample(pid, sql));
        return s.descriptors == before.descriptors && s.db_connections == before.db_connections;
    });
    return s;
}

// The body of GetInsDelSecao: `tipo` and a list of one section row.
std::string section_body(const char* tipo, long code, const std::string& name) {
    std::vector<dataset::Column> columns(4);
    const std::pair<const char*, dataset::DataType> defs[] = {
        {"CODSEC", dataset::DataType::Int32},
        {"NMESEC", dataset::DataType::AnsiString},
        {"PERCVD", dataset::DataType::Double},
        {"PERCES", dataset::DataType::Double}};
    for (std::size_t i = 0; i < 4; ++i) {
        columns[i].name = defs[i].first;
        columns[i].type = defs[i].second;
        // Only the text column, at index 1, is given a width; the numeric ones carry 0.
        columns[i].size = i == 1 ? 40 : 0;
        columns[i].attributes.set(dataset::Attribute::AllowNull);
    }
    std::string list;
    dataset::DatasetListWriter w(list, dataset::ListKind::DataSets, dataset::JsonLayout::Berlin);
    auto& s = w.begin_dataset("ds", columns);
    s.row();
    s.int64(code), s.text(name), s.float64(1.5), s.float64(2.5);
    s.end_row();
    w.end_dataset();
    w.finish();
    // For tipo "I" the body is {"_parameters":["I",<list>]}. The list goes in unquoted, as JSON of
    // its own.
    return std::string(R"({"_parameters":[")") + tipo + "\"," + list + "]}";
}

// The state of one simulated client, used by a single thread at a time and therefore unlocked.
// mixed_load holds workers by pointer, so their addresses stay put while the vector grows.
struct Worker {
    Worker(const std::string& host, const std::vector<unsigned short>& ports, int id_,
           std::string tag_)
        : link(host, ports, static_cast<std::size_t>(id_), 60s), id(id_), tag(std::move(tag_)) {}

    HttpLink link;
    int id;
    std::string tag;
    long sales = 0, calls = 0, failed = 0;
    std::string first_failure;
    std::vector<float> ms;
    std::vector<SentSale> sent;

    // Sends the call once and does not repeat it, unlike until_acknowledged in the run command:
    // here a lost or refused call is itself a finding. A null `expected` accepts any body that
    // comes with status 200.
    bool call(const std::string& verb, const std::string& path, const std::string& body,
              const char* expected) {
        ++calls;
        const auto start = Clock::now();
        const auto r = link.send(verb, "/datasnap/rest/TSM/" + path, body);
        // Failed calls are timed as well, so the percentiles cover them and `ms` has one entry per
        // call.
        ms.push_back(std::chrono::duration<float, std::milli>(Clock::now() - start).count());
        bool ok = r && r->status == 200;
        if (ok && expected != nullptr) ok = result_text(r->body) == std::string(expected);
        if (!ok) {
            ++failed;
            // Keeps the first failure as a sample and merely counts later ones. The path and body
            // are cut so that the message stays short.
            if (first_failure.empty())
                first_failure = path.substr(0, 60) + ": " +
                                (r ? std::to_string(r->status) + " " + r->body.substr(0, 200)
                                   : link.last_failure());
        }
        return ok;
    }

    // One step of the mix, by `n % 10` (`n` counts this worker's steps): five reads, three
    // batch writes of one row (insert, update, delete), two whole sales of three calls each.
    void step(long n) {
        // Steps 5, 6 and 7 of one round of ten share a code, so the update and the delete hit the
        // row just inserted. Worker 2 at steps 45 to 47 uses 3000004. The worker's own million
        // keeps its codes apart from the others' for the first ten million steps.
        const long code = 1000000L * (id + 1) + n / 10;
        // Only step 4 of each round uses this, so n = 4, 14, 24, 34 reads the products at offsets
        // 4, 6, 0 and 2, and then starts over.
        const int product = first_product(tag) + static_cast<int>(n % kProducts);
        switch (n % 10) {
            case 0:
                call("GET", "EchoString/mixed" + std::to_string(n), "", nullptr);
                break;
            case 1:
                call("GET", "UltimoGrupo", "", nullptr);
                break;
            case 2:
            case 3:
                call("GET", "GetBuscaGrupo/%25", "", nullptr);
                break;
            case 4:
                call("GET", "QtdEstoque/1/1/" + std::to_string(product), "", nullptr);
                break;
            case 5:
                // %22 is a double quote in URL form, so the method name travels in quotes.
                call("POST", "%22GetInsDelSecao%22/", section_body("I", code, "SECAO"), kUpdated);
                break;
            case 6:
                call("POST", "%22GetInsDelSecao%22/", section_body("A", code, "SECAO 2"), kUpdated);
                break;
            case 7:
                call("POST", "%22GetInsDelSecao%22/", section_body("D", code, ""), kUpdated);
                break;
            default: {
                // Sale numbers start at 1 and rise by one, twice per round: step 8 records sale 1,
                // step 9 sale 2, step 18 sale 3. Together with the terminal key they keep the
                // sales of a run distinct.
                const PlannedSale plan = plan_sale(tag, id, ++sales);
                const SaleLists lists = sale_lists(tag, plan);
                auto body = [](const std::string& l) { return R"({"_parameters":[)" + l + "]}"; };
                // The first refused part ends the sale, because && skips the calls after it. A
                // round with failures may therefore make fewer than 14 calls.
                const bool ok =
                    call("POST", "%22GetGravaVendasCabecalho%22/", body(lists.header), kUpdated) &&
                    call("POST", "%22GetGravaVendasDetalhe%22/", body(lists.items), kUpdated) &&
                    call("POST", "%22GetGravaVendasPagamento%22/", body(lists.payments), kUpdated);
                // Listed whatever the outcome: a sale that broke off may have left some parts
                // stored, so it is marked abandoned and not left out.
                sent.push_back({id, plan.number, !ok});
            }
        }
    }
};

// A missing option and a value that does not start with a number both throw std::invalid_argument,
// which main answers with the usage text and status 2.
long number(const std::map<std::string, std::string>& o, const std::string& name) {
    auto it = o.find(name);
    if (it == o.end()) throw std::invalid_argument("--" + name + " is required");
    return std::stol(it->second);
}

}  // namespace

int mixed_load(const std::map<std::string, std::string>& o) {
    const std::string host = o.contains("host") ? o.at("host") : "127.0.0.1";
    const auto ports = parse_ports(o.at("port"));
    const int connections = static_cast<int>(number(o, "connections"));
    const long total = number(o, "calls");
    const long pid = number(o, "server-pid");
    const std::string tag = o.at("tag");
    check_tag(tag);
    // Ten steps make 14 calls (eight single calls, two sales of three). The warm-up is a tenth
    // of the calls unless told.
    const long steps = std::max(10L, total * 10 / 14 / connections);
    const long warm = o.contains("warmup-calls")
                          ? std::min(steps - 1, number(o, "warmup-calls") * 10 / 14 / connections)
                          : steps / 10;

    const auto settings = test::test_db_settings();
    db::Connection sql(settings);
    std::vector<std::unique_ptr<Worker>> workers;
    for (int i = 0; i < connections; ++i)
        workers.push_back(std::make_unique<Worker>(host, ports, i, tag));
    // Samples are taken while every connection is open and idle between two steps.
    std::latch warmed(connections + 1), go_on(1), finished(connections + 1), go_home(1);
    std::vector<std::thread> threads;
    const auto started = Clock::now();
    for (auto& w : workers) {
        threads.emplace_back([&, worker = w.get()] {
            for (long n = 0; n < warm; ++n) worker->step(n);
            warmed.arrive_and_wait();
            go_on.wait();
            for (long n = warm; n < steps; ++n) worker->step(n);
            finished.arrive_and_wait();
            go_home.wait();
        });
    }
    warmed.arrive_and_wait();
    const Sample first = settled_sample(pid, sql);
    long warm_calls = 0;
    for (const auto& w : workers) warm_calls += w->calls;
    const auto measured_from = Clock::now();
    go_on.count_down();
    finished.arrive_and_wait();
    const double seconds = std::chrono::duration<double>(Clock::now() - measured_from).count();
    // What the calls held goes back once their answers are out, later on a busy machine; what
    // stays held past kPatience is kept for good.
    Sample last;
    test::wait_until(
        [&] {
            last = sample(pid, sql);
            return last.descriptors <= first.descriptors &&
                   last.db_connections <= first.db_connections;
        },
        test::kPatience, 200ms);
    go_home.count_down();
    for (auto& t : threads) t.join();

    long calls = 0, failed = 0;
    std::vector<float> ms;
    std::vector<SentSale> sent;
    for (const auto& w : workers) {
        calls += w->calls;
        failed += w->failed;
        ms.insert(ms.end(), w->ms.begin(), w->ms.end());
        sent.insert(sent.end(), w->sent.begin(), w->sent.end());
        if (!w->first_failure.empty()) std::cerr << "failed: " << w->first_failure << "\n";
    }
    std::sort(ms.begin(), ms.end());
    const auto at = [&](double q) {
        return ms.empty()
                   ? 0.0
                   : ms[std::min(ms.size() - 1,
                                 static_cast<std::size_t>(q * static_cast<double>(ms.size())))];
    };
    if (o.contains("acknowledged")) write_sent(o.at("acknowledged"), sent);
    const double growth = first.rss_kb > 0
                              ? 100.0 * static_cast<double>(last.rss_kb - first.rss_kb) /
                                    static_cast<double>(first.rss_kb)
                              : 0.0;
    std::printf(
        "== long run: %ld calls from %d connections in %.0f s (%.0f calls/s), failed %ld, p50 "
        "%.1f ms, p99 %.1f ms; RSS after %ld warm-up calls %.1f MB, at the end %.1f MB "
        "(%+.1f%%); open descriptors %ld -> %ld; database connections %ld -> %ld\n",
        calls, connections, std::chrono::duration<double>(Clock::now() - started).count(),
        static_cast<double>(calls - warm_calls) / std::max(seconds, 0.001), failed, at(0.5),
        at(0.99), warm_calls, static_cast<double>(first.rss_kb) / 1024.0,
        static_cast<double>(last.rss_kb) / 1024.0, growth, first.descriptors, last.descriptors,
        first.db_connections, last.db_connections);
    const bool ok = failed == 0 && growth < 5.0 && last.descriptors <= first.descriptors &&
                    last.db_connections <= first.db_connections;
    return ok ? 0 : 1;
}

}  // namespace quorvi::reliability
