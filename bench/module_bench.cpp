// The module's engines against the database used directly, in the same run:
//  (a) GetInsLogPac with 1,000 and 10,000 rows over HTTP beside a multi-row INSERT of the
//      same rows through Connector/C, best of seven each;
//  (b) a read method answering one row, at 16 and 64 connections, beside a loop of prepared
//      point SELECTs on as many connections;
//  (c) GetGenerico answering 100,000 rows beside fetching them directly and deflating them,
//      best of three each.
// Needs the database of bench/module.sh. Prints figures; asserts nothing. Arguments name the
// parts to run (a, b, c; all when none), so that one path can be profiled alone.
// QUORVI_BENCH_CHARSET sets the connections' character set (utf8mb4, the wide text form, when
// unset; latin1 gives the Ansi form).
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string_view>
#include <thread>
#include <vector>

#include "bench_db.h"
#include "catalogue.h"
#include "controller.h"
#include "dataset/dataset_list.h"
#include "dataset/stream_writer.h"
#include "db/batch.h"
#include "db/connection.h"
#include "db/pool.h"
#include "http_client.h"
#include "memory_tuning.h"
#include "module.h"
#include "register_all.h"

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

// Requests per second of `fn` run by n threads for `secs`.
template <typename Fn>
double rate(int n, double secs, Fn make_worker) {
    std::atomic<bool> stop{false};
    std::atomic<long> done{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < n; ++i) {
        threads.emplace_back([&] {
            auto work = make_worker();
            while (!stop) {
                work();
                ++done;
            }
        });
    }
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(secs));
    stop = true;
    for (auto& t : threads) t.join();
    return static_cast<double>(done) / seconds_since(start);
}

}  // namespace

int main(int argc, char** argv) {
    host::tune_memory();  // the allocator set up as the server sets it
    const auto wanted = [&](const char* part) {
        if (argc < 2) return true;
        for (int i = 1; i < argc; ++i) {
            if (std::string_view(argv[i]) == part) return true;
        }
        return false;
    };
    db::PoolOptions po;
    po.size = 64;
    db::Pool pool(settings(), po);
    module::Catalogue catalogue;
    const module::PasswordCipher passwords = module::PasswordCipher::random();
    module::Services services{pool, catalogue, {}, passwords};
    transport::Registry registry;
    module::Module m(registry, services);
    methods::register_all(m);
    host::ServerSettings ss;
    ss.http.workers = 64;
    host::Controller controller(registry, ss);
    controller.start("0");
    const auto port = controller.port();
    db::Connection direct(settings());

    if (wanted("a"))
        std::printf(
            "(a) GetInsLogPac                 rows/s over HTTP   direct INSERT rows/s   ratio\n");
    for (int rows : {1000, 10000}) {
        if (!wanted("a")) break;
        const std::string body = log_list(rows);
        const auto values = log_values(rows);
        const std::vector<std::string> names = log_names();
        test::HttpClient c(port);
        // Best of seven, the two ways taking turns on an emptied table: the first insert into
        // a new table also pays for growing its file.
        double http = 0, base = 0;
        for (int round = 0; round < 7; ++round) {
            direct.execute("DELETE FROM logpac");
            auto t = Clock::now();
            auto r = c.request("POST", "/datasnap/rest/TSM/%22GetInsLogPac%22/", body);
            http = std::max(http, rows / seconds_since(t));
            if (r.body.find("Registro Atualizado") == std::string::npos) {
                std::printf("unexpected answer: %.200s\n", r.body.c_str());
                return 1;
            }
            direct.execute("DELETE FROM logpac");
            t = Clock::now();
            db::insert_rows(direct, "logpac", names, values);
            base = std::max(base, rows / seconds_since(t));
        }
        std::printf("    %6d rows                 %12.0f        %12.0f        %.2f\n", rows, http,
                    base, http / base);
    }

    direct.execute("DELETE FROM regiao");
    direct.execute("INSERT INTO regiao (CODIGO, DESCRICAO) VALUES ('1', 'Norte')");
    if (wanted("b"))
        std::printf(
            "(b) one-row read method          req/s over HTTP    direct point SELECT/s  ratio\n");
    for (int n : {16, 64}) {
        if (!wanted("b")) break;
        const double http = rate(n, 5, [&] {
            auto c = std::make_shared<test::HttpClient>(port);
            c->call("/datasnap/rest/TSM/EchoString/x/");
            return [c] {
                c->request("GET",
                           "/datasnap/rest/TSM/GetGenerico/"
                           "SELECT+CODIGO,DESCRICAO+FROM+regiao+WHERE+CODIGO='1'/");
            };
        });
        const double base = rate(n, 5, [&] {
            auto conn = std::make_shared<db::Connection>(settings());
            return [conn] {
                conn->for_each_row("SELECT CODIGO, DESCRICAO FROM regiao WHERE CODIGO = :c",
                                   {{"c", "1"}}, [](const db::Row&) {});
            };
        });
        std::printf("    %2d connections              %12.0f        %12.0f        %.2f\n", n, http,
                    base, http / base);
    }

    if (!wanted("c")) return 0;
    direct.execute("DELETE FROM logpac");
    {
        const auto values = log_values(100000);
        db::insert_rows(direct, "logpac", log_names(), values);
    }
    test::HttpClient c(port);
    // Best of three each, taking turns, as in (a).
    double http = 1e9, base = 1e9;
    std::size_t answer_bytes = 0, text_bytes = 0;
    uLongf size = 0;
    for (int round = 0; round < 3; ++round) {
        auto t = Clock::now();
        auto r = c.request("GET", "/datasnap/rest/TSM/GetGenerico/SELECT+*+FROM+logpac/");
        http = std::min(http, seconds_since(t));
        if (r.status != 200 || r.body.find("\"error\"") != std::string::npos) {
            std::printf("unexpected answer: %.200s\n", r.body.c_str());
            return 1;
        }
        answer_bytes = r.body.size();
        t = Clock::now();
        std::string raw;
        direct.for_each_row("SELECT * FROM logpac", {}, [&](const db::Row& row) {
            for (std::size_t i = 0; i < row.size(); ++i) {
                const auto v = row.value(i);
                raw += v.to_string();
                raw += '\t';
            }
        });
        size = compressBound(raw.size());
        std::string packed(size, '\0');
        compress2(reinterpret_cast<Bytef*>(packed.data()), &size,
                  reinterpret_cast<const Bytef*>(raw.data()), raw.size(), Z_DEFAULT_COMPRESSION);
        base = std::min(base, seconds_since(t));
        text_bytes = raw.size();
    }
    std::printf(
        "(c) GetGenerico of 100,000 rows: %.3f s over HTTP (%zu bytes), direct fetch + "
        "zlib %.3f s (%zu bytes of text, %lu deflated), ratio %.2f\n",
        http, answer_bytes, base, text_bytes, static_cast<unsigned long>(size), http / base);
    return 0;
}
