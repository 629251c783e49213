// The module's engines against the database used directly, in the same run:
//  (a) GetInsLogPac with 1,000 and 10,000 rows over HTTP beside a multi-row INSERT of the
//      same rows through Connector/C;
//  (b) a read method answering one row, at 16 and 64 connections, beside a loop of prepared
//      point SELECTs on as many connections;
//  (c) GetGenerico answering 100,000 rows beside fetching them directly and deflating them.
// Needs the database of bench/module.sh. Prints figures; asserts nothing.
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "catalogue.h"
#include "controller.h"
#include "dataset/dataset_list.h"
#include "dataset/stream_writer.h"
#include "db/batch.h"
#include "db/connection.h"
#include "db/pool.h"
#include "http_client.h"
#include "module.h"
#include "register_all.h"

using namespace quorvi;
using Clock = std::chrono::steady_clock;

namespace {

double seconds_since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

db::ConnectionSettings settings() {
    db::ConnectionSettings s;
    s.host = "127.0.0.1";
    s.port = static_cast<unsigned>(std::atoi(std::getenv("QUORVI_TEST_DB_PORT")));
    s.user = std::getenv("QUORVI_TEST_DB_USER");
    s.password = std::getenv("QUORVI_TEST_DB_PASSWORD");
    s.database = std::getenv("QUORVI_TEST_DB_NAME");
    s.character_set = "utf8mb4";
    return s;
}

const char* kLogColumns[] = {"DATALOG", "HORALOG", "TIPOLOG", "DESCLOG", "TIPOTIT",
                             "NUMETIT", "SEQUTIT", "TIPOOPE", "CONTANT", "CONTATU",
                             "NOMECLI", "CODIUSU", "CODEMP", "CODCAI", "SEQCAI",
                             "NOMEMODULO", "NOMECOMPUTADOR", "IPCOMPUTADOR",
                             "NOMEENTIDADEORIGEM"};

std::string log_list(int rows) {
    std::vector<dataset::Column> cols;
    for (const char* n : kLogColumns) {
        dataset::Column c;
        c.name = n;
        const std::string name = n;
        if (name == "DATALOG" || name == "HORALOG") {
            c.type = dataset::DataType::DateTime;
        } else if (name == "NUMETIT" || name == "SEQUTIT" || name.starts_with("COD") ||
                   name == "SEQCAI") {
            c.type = dataset::DataType::Int32;
        } else {
            c.type = dataset::DataType::AnsiString;
            c.size = 60;
        }
        cols.push_back(c);
    }
    std::string out = R"({"_parameters":["I",)";
    dataset::DatasetListWriter list(out, dataset::ListKind::DataSets, dataset::JsonLayout::Berlin);
    auto& w = list.begin_dataset("memAuxiliar", cols);
    for (int r = 0; r < rows; ++r) {
        w.row();
        for (const auto& c : cols) {
            if (c.type == dataset::DataType::DateTime) {
                w.date_time({{2024, 5, 6}, {7, 8, static_cast<unsigned>(r % 60), 0}});
            } else if (c.type == dataset::DataType::Int32) {
                w.int64(r);
            } else {
                w.text("evento de auditoria " + std::to_string(r));
            }
        }
        w.end_row();
    }
    list.end_dataset();
    list.finish();
    out += "]}";
    return out;
}

std::vector<db::Value> log_values(int rows) {
    std::vector<db::Value> v;
    for (int r = 0; r < rows; ++r) {
        for (const char* n : kLogColumns) {
            const std::string name = n;
            if (name == "DATALOG") {
                v.emplace_back(db::DateTime{{2024, 5, 6}, 7, 8, static_cast<unsigned>(r % 60), 0});
            } else if (name == "HORALOG") {
                v.emplace_back(db::Time{false, 7, 8, static_cast<unsigned>(r % 60), 0});
            } else if (name == "NUMETIT" || name == "SEQUTIT" || name.starts_with("COD") ||
                       name == "SEQCAI") {
                v.emplace_back(r);
            } else {
                v.emplace_back("evento de auditoria " + std::to_string(r));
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

int main() {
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

    std::printf("(a) GetInsLogPac                 rows/s over HTTP   direct INSERT rows/s   ratio\n");
    for (int rows : {1000, 10000}) {
        const std::string body = log_list(rows);
        test::HttpClient c(port);
        direct.execute("DELETE FROM logpac");
        auto t = Clock::now();
        auto r = c.request("POST", "/datasnap/rest/TSM/%22GetInsLogPac%22/", body);
        const double http = rows / seconds_since(t);
        if (r.body.find("Registro Atualizado") == std::string::npos) {
            std::printf("unexpected answer: %.200s\n", r.body.c_str());
            return 1;
        }
        direct.execute("DELETE FROM logpac");
        const auto values = log_values(rows);
        std::vector<std::string> names(std::begin(kLogColumns), std::end(kLogColumns));
        t = Clock::now();
        db::insert_rows(direct, "logpac", names, values);
        const double base = rows / seconds_since(t);
        std::printf("    %6d rows                 %12.0f        %12.0f        %.2f\n", rows, http,
                    base, http / base);
    }

    direct.execute("DELETE FROM regiao");
    direct.execute("INSERT INTO regiao (CODIGO, DESCRICAO) VALUES ('1', 'Norte')");
    std::printf("(b) one-row read method          req/s over HTTP    direct point SELECT/s  ratio\n");
    for (int n : {16, 64}) {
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
        std::printf("    %2d connections              %12.0f        %12.0f        %.2f\n", n,
                    http, base, http / base);
    }

    direct.execute("DELETE FROM logpac");
    {
        const auto values = log_values(100000);
        std::vector<std::string> names(std::begin(kLogColumns), std::end(kLogColumns));
        db::insert_rows(direct, "logpac", names, values);
    }
    test::HttpClient c(port);
    auto t = Clock::now();
    auto r = c.request("GET", "/datasnap/rest/TSM/GetGenerico/SELECT+*+FROM+logpac/");
    const double http = seconds_since(t);
    t = Clock::now();
    std::string raw;
    direct.for_each_row("SELECT * FROM logpac", {}, [&](const db::Row& row) {
        for (std::size_t i = 0; i < row.size(); ++i) {
            const auto v = row.value(i);
            raw += v.to_string();
            raw += '\t';
        }
    });
    uLongf size = compressBound(raw.size());
    std::string packed(size, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &size,
              reinterpret_cast<const Bytef*>(raw.data()), raw.size(), Z_DEFAULT_COMPRESSION);
    const double base = seconds_since(t);
    std::printf("(c) GetGenerico of 100,000 rows: %.3f s over HTTP (%zu bytes), direct fetch + "
                "zlib %.3f s, ratio %.2f\n",
                http, r.body.size(), base, http / base);
    return 0;
}
