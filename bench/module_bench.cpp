// The module's engines against the database used directly, in the same run, taking turns
// (bench/turns.h):
//  (a) GetInsLogPac with 1,000 and 10,000 rows over HTTP beside a multi-row INSERT of the
//      same rows through Connector/C;
//  (b) a read method answering one row, at 16 and 64 connections, beside a loop of prepared
//      point SELECTs on as many connections, and its p99 at 16;
//  (c) GetGenerico answering 10,000, 100,000 and 1,000,000 rows beside fetching them directly
//      and deflating them; the time per row of the largest over the smallest's (growth), and
//      the server's peak memory during the largest answer (the server runs in a child process
//      of its own).
// The server runs with the threads and connections it would size for itself here.
// Needs the database of bench/module.sh. Prints figures; asserts nothing. Arguments name the
// parts to run (a, b, c; all when none), so that one path can be profiled alone.
// QUORVI_BENCH_CHARSET sets the connections' character set (utf8mb4, the wide text form, when
// unset; latin1 gives the Ansi form).
#include <sys/types.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bench_db.h"
#include "dataset/dataset_list.h"
#include "dataset/stream_writer.h"
#include "host/controller.h"
#include "host/machine_sizing.h"
#include "host/memory_tuning.h"
#include "http_client.h"
#include "methods/register_all.h"
#include "module/catalogue.h"
#include "module/db/batch.h"
#include "module/db/connection.h"
#include "module/db/pool.h"
#include "module/module.h"
#include "process_memory.h"
#include "turns.h"

using namespace quorvi;
using Clock = std::chrono::steady_clock;

namespace {

double seconds_since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

// Wide text unless told otherwise (latin1 for the Ansi form).
db::ConnectionSettings settings() {
    const char* charset = std::getenv("QUORVI_BENCH_CHARSET");
    return bench::db_settings(charset != nullptr ? charset : "utf8mb4");
}

// An audit trail as shops write it: each column with content of its own kind, so that neither
// the server's stream nor the baseline's text compresses unusually well or badly.
struct LogColumn {
    const char* name;
    dataset::DataType type;
    std::string (*text)(int r) = nullptr;
    std::int64_t (*number)(int r) = nullptr;
};

std::string pick(int r, std::initializer_list<const char*> choices) {
    return choices.begin()[static_cast<std::size_t>(r) % choices.size()];
}

const LogColumn kLog[] = {
    {"DATALOG", dataset::DataType::DateTime},
    {"HORALOG", dataset::DataType::DateTime},
    {"TIPOLOG", dataset::DataType::AnsiString,
     [](int r) {
         return pick(r, {"INCLUSAO", "ALTERACAO", "EXCLUSAO"});
     }},
    {"DESCLOG", dataset::DataType::AnsiString,
     [](int r) {
         return "Venda " + std::to_string(r) + " gravada no caixa " + std::to_string(r % 7 + 1);
     }},
    {"TIPOTIT", dataset::DataType::AnsiString,
     [](int r) {
         return pick(r, {"NF", "CUPOM", "PEDIDO"});
     }},
    {"NUMETIT", dataset::DataType::Int32, nullptr, [](int r) { return std::int64_t{r}; }},
    {"SEQUTIT", dataset::DataType::Int32, nullptr, [](int r) { return std::int64_t{r % 5 + 1}; }},
    {"TIPOOPE", dataset::DataType::AnsiString,
     [](int r) {
         return pick(r, {"VENDA", "DEVOLUCAO", "SANGRIA", "SUPRIMENTO"});
     }},
    {"CONTANT", dataset::DataType::AnsiString,
     [](int r) { return "ESTOQUE=" + std::to_string(r * 7 % 500); }},
    {"CONTATU", dataset::DataType::AnsiString,
     [](int r) { return "ESTOQUE=" + std::to_string(r * 7 % 500 + 1); }},
    {"NOMECLI", dataset::DataType::AnsiString,
     [](int r) {
         return pick(r, {"MARIA DA SILVA", "JOSE SANTOS", "ANA PEREIRA", "CONSUMIDOR FINAL",
                         "PAULO OLIVEIRA", "LUCIA COSTA", "CARLOS SOUZA"}) +
                " " + std::to_string(r % 97);
     }},
    {"CODIUSU", dataset::DataType::Int32, nullptr, [](int r) { return std::int64_t{r % 12 + 1}; }},
    {"CODEMP", dataset::DataType::Int32, nullptr, [](int) { return std::int64_t{1}; }},
    {"CODCAI", dataset::DataType::Int32, nullptr, [](int r) { return std::int64_t{r % 7 + 1}; }},
    {"SEQCAI", dataset::DataType::Int32, nullptr, [](int r) { return std::int64_t{r / 100}; }},
    {"NOMEMODULO", dataset::DataType::AnsiString,
     [](int r) {
         return pick(r, {"Frente de Caixa", "Retaguarda", "Forca de Vendas"});
     }},
    {"NOMECOMPUTADOR", dataset::DataType::AnsiString,
     [](int r) { return "CAIXA-0" + std::to_string(r % 7 + 1); }},
    {"IPCOMPUTADOR", dataset::DataType::AnsiString,
     [](int r) { return "192.168.0." + std::to_string(r % 7 + 11); }},
    {"NOMEENTIDADEORIGEM", dataset::DataType::AnsiString,
     [](int r) {
         return pick(r, {"vendas", "caixa", "estoque"});
     }},
};

std::vector<std::string> log_names() {
    std::vector<std::string> names;
    for (const auto& c : kLog) names.emplace_back(c.name);
    return names;
}

std::string log_list(int rows) {
    std::vector<dataset::Column> cols;
    for (const auto& lc : kLog) {
        dataset::Column c;
        c.name = lc.name;
        c.type = lc.type;
        if (lc.text != nullptr) c.size = 100;
        cols.push_back(c);
    }
    std::string out = R"({"_parameters":["I",)";
    dataset::DatasetListWriter list(out, dataset::ListKind::DataSets, dataset::JsonLayout::Berlin);
    auto& w = list.begin_dataset("memAuxiliar", cols);
    for (int r = 0; r < rows; ++r) {
        w.row();
        for (const auto& c : kLog) {
            if (c.text != nullptr) {
                w.text(c.text(r));
            } else if (c.number != nullptr) {
                w.int64(c.number(r));
            } else {
                w.date_time({{2024, 5, 6}, {7, 8, static_cast<unsigned>(r % 60), 0}});
            }
        }
        w.end_row();
    }
    list.end_dataset();
    list.finish();
    out += "]}";
    return out;
}

// The same rows as log_list, as the server binds them.
std::vector<db::Value> log_values(int rows) {
    std::vector<db::Value> v;
    for (int r = 0; r < rows; ++r) {
        for (const auto& c : kLog) {
            if (c.text != nullptr) {
                v.emplace_back(c.text(r));
            } else if (c.number != nullptr) {
                v.emplace_back(c.number(r));
            } else if (std::string_view(c.name) == "HORALOG") {
                v.emplace_back(db::Time{false, 7, 8, static_cast<unsigned>(r % 60), 0});
            } else {
                v.emplace_back(db::DateTime{{2024, 5, 6}, 7, 8, static_cast<unsigned>(r % 60), 0});
            }
        }
    }
    return v;
}

struct Load {
    double per_second = 0;
    double p99_ms = 0;
};

// Calls per second of the workers made by make_worker, n threads for `secs`, and the 99th
// percentile of their latencies.
template <typename Fn>
Load rate(int n, double secs, Fn make_worker) {
    std::atomic<bool> stop{false};
    std::mutex merge;
    std::vector<double> latencies;
    std::vector<std::thread> threads;
    for (int i = 0; i < n; ++i) {
        threads.emplace_back([&] {
            auto work = make_worker();
            std::vector<double> mine;
            mine.reserve(1 << 16);
            while (!stop) {
                const auto t = Clock::now();
                work();
                mine.push_back(seconds_since(t));
            }
            std::lock_guard lock(merge);
            latencies.insert(latencies.end(), mine.begin(), mine.end());
        });
    }
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(secs));
    stop = true;
    for (auto& t : threads) t.join();
    const double elapsed = seconds_since(start);
    Load load;
    load.per_second = static_cast<double>(latencies.size()) / elapsed;
    if (!latencies.empty()) {
        const auto at = latencies.begin() + static_cast<long>(latencies.size() * 99 / 100);
        std::nth_element(latencies.begin(), at, latencies.end());
        load.p99_ms = *at * 1000;
    }
    return load;
}

struct Server {
    pid_t pid;
    unsigned short port;
};

// Runs the server in a child process, so that its memory is measured apart from the client's
// copy of each answer and the baselines' buffers; the child ends when this process does.
Server start_server() {
    int port_pipe[2], life_pipe[2];
    if (pipe(port_pipe) != 0 || pipe(life_pipe) != 0) std::exit(1);
    const pid_t pid = fork();
    if (pid < 0) std::exit(1);
    if (pid > 0) {
        close(port_pipe[1]);
        close(life_pipe[0]);  // its write end stays open, unused, until this process ends
        unsigned short port = 0;
        if (read(port_pipe[0], &port, sizeof port) != sizeof port) std::exit(1);
        close(port_pipe[0]);
        return {pid, port};
    }
    close(port_pipe[0]);
    close(life_pipe[1]);
    host::tune_memory();  // the allocator set up as the server sets it
    // Threads and connections as the server sizes them for these cores and this database.
    host::ServerSettings ss;
    host::apply_sizing(ss, host::machine_sizing(host::usable_cores(),
                                                host::database_limits([] { return settings(); })));
    db::PoolOptions po;
    po.size = ss.db_pool_size;
    db::Pool pool(settings(), po);
    module::Catalogue catalogue;
    const module::PasswordCipher passwords = module::PasswordCipher::random();
    module::Services services{pool, catalogue, {}, passwords};
    transport::Registry registry;
    module::Module m(registry, services);
    methods::register_all(m);
    host::Controller controller(registry, ss);
    controller.start("0");
    const unsigned short port = controller.port();
    if (write(port_pipe[1], &port, sizeof port) != sizeof port) _exit(1);
    char b;
    while (read(life_pipe[0], &b, 1) > 0) {
    }
    _exit(0);
}

}  // namespace

int main(int argc, char** argv) {
    // Before any thread of this process starts: the child forks from a single thread.
    const Server server = start_server();
    const auto port = server.port;
    host::tune_memory();  // the client's allocator alike
    const auto wanted = [&](const char* part) {
        if (argc < 2) return true;
        for (int i = 1; i < argc; ++i) {
            if (std::string_view(argv[i]) == part) return true;
        }
        return false;
    };
    db::Connection direct(settings());

    for (int rows : {1000, 10000}) {
        if (!wanted("a")) break;
        const std::string body = log_list(rows);
        const auto values = log_values(rows);
        const std::vector<std::string> names = log_names();
        test::HttpClient c(port);
        // Each round starts from an emptied table: the first insert into a new table also pays
        // for growing its file.
        const auto turns = bench::take_turns(
            5,
            [&] {
                direct.execute("DELETE FROM logpac");
                const auto t = Clock::now();
                auto r = c.request("POST", "/datasnap/rest/TSM/%22GetInsLogPac%22/", body);
                const double per_second = rows / seconds_since(t);
                if (r.body.find("Registro Atualizado") == std::string::npos) {
                    std::printf("unexpected answer: %.200s\n", r.body.c_str());
                    std::exit(1);
                }
                return per_second;
            },
            [&] {
                direct.execute("DELETE FROM logpac");
                const auto t = Clock::now();
                db::insert_rows(direct, "logpac", names, values, db::InsertForm::MultiRow);
                return rows / seconds_since(t);
            });
        bench::report("GetInsLogPac " + std::to_string(rows) + " rows (rows/s; multi-row INSERT)",
                      turns.ours, turns.baseline, "rows/s", "ratio >= 1.0");
    }

    direct.execute("DELETE FROM regiao");
    direct.execute("INSERT INTO regiao (CODIGO, DESCRICAO) VALUES ('1', 'Norte')");
    for (int n : {16, 64}) {
        if (!wanted("b")) break;
        std::vector<double> p99;
        const auto turns = bench::take_turns(
            bench::kRounds,
            [&] {
                const Load load = rate(n, 5, [&] {
                    auto c = std::make_shared<test::HttpClient>(port);
                    c->call("/datasnap/rest/TSM/EchoString/x/");
                    return [c] {
                        c->request("GET",
                                   "/datasnap/rest/TSM/GetGenerico/"
                                   "SELECT+CODIGO,DESCRICAO+FROM+regiao+WHERE+CODIGO='1'/");
                    };
                });
                p99.push_back(load.p99_ms);
                return load.per_second;
            },
            [&] {
                return rate(n, 5,
                            [&] {
                                auto conn = std::make_shared<db::Connection>(settings());
                                return [conn] {
                                    conn->for_each_row(
                                        "SELECT CODIGO, DESCRICAO FROM regiao WHERE CODIGO = :c",
                                        {{"c", "1"}}, [](const db::Row&) {});
                                };
                            })
                    .per_second;
            });
        const std::string at = std::to_string(n) + " connections";
        bench::report("one-row read, " + at + " (calls/s; point SELECT)", turns.ours,
                      turns.baseline, "calls/s", "ratio >= 0.5");
        if (n == 16) bench::report("one-row read p99, " + at, bench::median(p99), "ms", "ours < 5");
    }

    if (!wanted("c")) return 0;
    test::HttpClient c(port);
    std::vector<double> per_row, per_row_direct;
    for (int rows : {10000, 100000, 1000000}) {
        direct.execute("DELETE FROM logpac");
        for (int first = 0; first < rows; first += 100000) {
            const auto values = log_values(std::min(100000, rows - first));
            db::insert_rows(direct, "logpac", log_names(), values);
        }
        std::size_t answer_bytes = 0;
        double peak_mb = 0, before_mb = 0;
        const auto turns = bench::take_turns(
            bench::kRounds,
            [&] {
                bench::reset_peak_memory(server.pid);
                before_mb = bench::status_mb(server.pid, "VmRSS:");
                const auto t = Clock::now();
                auto r = c.request("GET", "/datasnap/rest/TSM/GetGenerico/SELECT+*+FROM+logpac/");
                const double took = seconds_since(t);
                peak_mb = std::max(peak_mb, bench::status_mb(server.pid, "VmHWM:"));
                if (r.status != 200 || r.body.find("\"error\"") != std::string::npos) {
                    std::printf("unexpected answer: %.200s\n", r.body.c_str());
                    std::exit(1);
                }
                answer_bytes = r.body.size();
                return took;
            },
            [&] {
                const auto t = Clock::now();
                std::string raw;
                direct.for_each_row("SELECT * FROM logpac", {}, [&](const db::Row& row) {
                    for (std::size_t i = 0; i < row.size(); ++i) {
                        raw += row.value(i).to_string();
                        raw += '\t';
                    }
                });
                uLongf size = compressBound(raw.size());
                std::string packed(size, '\0');
                compress2(reinterpret_cast<Bytef*>(packed.data()), &size,
                          reinterpret_cast<const Bytef*>(raw.data()), raw.size(),
                          Z_DEFAULT_COMPRESSION);
                return seconds_since(t);
            });
        per_row.push_back(turns.ours / rows);
        per_row_direct.push_back(turns.baseline / rows);
        const std::string what = "GetGenerico " + std::to_string(rows) + " rows";
        bench::report(what + " (s; direct fetch + zlib)", turns.ours, turns.baseline, "s",
                      rows == 100000 ? "ratio <= 1.2" : "-");
        if (rows == 1000000) {
            const double answer_mb = static_cast<double>(answer_bytes) / (1024 * 1024);
            char goal[64];
            std::snprintf(goal, sizeof goal, "ours <= %.0f", 2 * answer_mb + 32);
            std::printf("server resident size before the last 1,000,000-row answer: %.1f MB\n",
                        before_mb);
            bench::report("server peak memory during the 1,000,000-row answer (answer " +
                              std::to_string(static_cast<long>(answer_mb)) + " MB)",
                          peak_mb, "MB", goal);
        }
    }
    // Growth: the time per row of the largest answer over the smallest's, beside the direct
    // fetch's own (what the database itself adds per row as the table outgrows its buffer
    // pool). Parallel deflate makes large answers cheaper per row on many cores, so the
    // largest is compared with the smallest rather than the slowest with the fastest.
    bench::report("GetGenerico time per row, 1,000,000 rows / 10,000 rows (growth)",
                  per_row.back() / per_row.front(), per_row_direct.back() / per_row_direct.front(),
                  "x", "ours <= 1.15");
    return 0;
}
