// A terminal's first synchronisation: GetImpProdutoGeral over 100,000 products with their
// prices, beside the same rows fetched directly and deflated, in the same run:
//  (a) time over HTTP against the direct fetch + zlib, best of three each;
//  (b) the process's peak memory during one answer against the answer's size (the client here
//      discards what it reads, so the growth is the server's own);
//  (c) 16 terminals pulling the feed at once: all must be answered in full.
// Needs the database of bench/feeds.sh. Prints figures; asserts nothing.
#include <arpa/inet.h>
#include <malloc.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench_db.h"
#include "dataset/dataset_list.h"
#include "host/controller.h"
#include "host/memory_tuning.h"
#include "http_client.h"
#include "methods/register_all.h"
#include "module/catalogue.h"
#include "module/db/batch.h"
#include "module/db/connection.h"
#include "module/db/pool.h"
#include "module/module.h"
#include "process_memory.h"

using namespace quorvi;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kProducts = 100000;
constexpr int kTerminals = 16;
constexpr const char* kFeed = "/datasnap/rest/TSM/GetImpProdutoGeral/1/";

double seconds_since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

db::ConnectionSettings settings() {
    return bench::db_settings();
}

const char* pick(int r, std::initializer_list<const char*> choices) {
    return choices.begin()[static_cast<std::size_t>(r) % choices.size()];
}

// Products as a shop's register holds them: about half of the columns filled, with content of
// their own kind.
void fill(db::Connection& conn) {
    conn.execute("DELETE FROM produto");
    conn.execute("DELETE FROM kvtppv");
    const std::vector<std::string> names = {
        "ID",         "CODI",          "CODALT",   "REFERENCIA",  "CODIGO",
        "DESCRICAO",  "DESCRICAO_PDV", "MARCA",    "UN",          "QTEMB",
        "FORNECEDOR", "GRUPO",         "CODSUBGP", "CODTRIB",     "LOCALIZACAO",
        "ESTMIN",     "ESTMAX",        "MOVEST",   "SITUACAO",    "DTCADASTRO",
        "CONTRO",     "VLRPMC",        "NCMSH",    "SITTRIB",     "CSOSN",
        "ALIQ",       "DTALTERACAO",   "ENVIA_FV", "ID_CATEGORIA"};
    std::vector<db::Value> v;
    v.reserve(names.size() * kProducts);
    for (int r = 1; r <= kProducts; ++r) {
        const std::string kind = pick(r, {"SABONETE", "SHAMPOO", "DIPIRONA", "CADERNO", "ARROZ",
                                          "CERVEJA", "DETERGENTE", "CAFE"});
        const std::string name = kind + " " +
                                 pick(r / 8, {"NEUTRO", "500G", "1L", "LATA 350ML", "10 COMP",
                                              "96 FOLHAS", "TRADICIONAL"}) +
                                 " " + std::to_string(r % 113);
        v.emplace_back(r);
        v.emplace_back(r);
        v.emplace_back(std::to_string(7890000000000LL + r * 37 % 9999999));
        v.emplace_back("REF" + std::to_string(r % 4999));
        v.emplace_back(std::to_string(r));
        v.emplace_back(name);
        v.emplace_back(name.substr(0, 30));
        v.emplace_back(pick(r, {"NIVEA", "DOVE", "EMS", "TILIBRA", "TIO JOAO", "SKOL", "YPE"}));
        v.emplace_back(pick(r, {"UN", "CX", "KG", "LT"}));
        v.emplace_back(r % 12 + 1);
        v.emplace_back(r % 300 + 1);
        v.emplace_back(r % 40 + 1);
        v.emplace_back(r % 9 + 1);
        v.emplace_back(r % 5 + 1);
        v.emplace_back("A" + std::to_string(r % 30) + "-P" + std::to_string(r % 7));
        v.emplace_back(static_cast<double>(r % 20));
        v.emplace_back(db::Decimal{std::to_string(r % 200 + 50) + ".000"});
        v.emplace_back("S");
        v.emplace_back("A");
        v.emplace_back(db::Date{2020 + r % 6, static_cast<unsigned>(r % 12 + 1),
                                static_cast<unsigned>(r % 28 + 1)});
        v.emplace_back(r % 17 == 0 ? "S" : "N");
        v.emplace_back(
            db::Decimal{std::to_string(r % 90 + 1) + "." + std::to_string(r % 10) + "00"});
        v.emplace_back(pick(r, {"34011190", "33051000", "30049099", "48202000", "10063021"}));
        v.emplace_back(pick(r, {"060", "000", "040", "020"}));
        v.emplace_back(pick(r, {"102", "500", "103"}));
        v.emplace_back(db::Decimal{pick(r, {"18.0000", "12.0000", "7.0000", "0.0000"})});
        v.emplace_back(
            db::Date{2026, static_cast<unsigned>(r % 12 + 1), static_cast<unsigned>(r % 28 + 1)});
        v.emplace_back(r % 3 == 0 ? "S" : "N");
        v.emplace_back(r % 25 + 1);
    }
    db::insert_rows(conn, "produto", names, v);

    const std::vector<std::string> price_names = {"ID_PRODUTO", "ID_FILIAL", "TABELA",
                                                  "MARGEM",     "VLRVENDA",  "DTALTERACAO"};
    v.clear();
    for (int r = 1; r <= kProducts; ++r) {
        v.emplace_back(r);
        v.emplace_back(1);
        v.emplace_back("001");
        v.emplace_back(static_cast<double>(r % 60 + 20));
        v.emplace_back(static_cast<double>(r % 5000) / 100.0 + 1.99);
        v.emplace_back(db::Date{2026, 3, static_cast<unsigned>(r % 28 + 1)});
    }
    db::insert_rows(conn, "kvtppv", price_names, v);
}

// GET `target` on a connection of its own, reading the whole answer and keeping none of it.
// Returns the status code (0 when the connection fails) and the bytes read.
std::pair<int, std::size_t> pull(unsigned short port, const char* target) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return {0, 0};
    }
    const std::string request =
        std::string("GET ") + target + " HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n";
    if (::send(fd, request.data(), request.size(), 0) != static_cast<ssize_t>(request.size())) {
        ::close(fd);
        return {0, 0};
    }
    char buffer[64 * 1024];
    std::size_t total = 0;
    int status = 0;
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) {
        if (total == 0 && n > 12) status = std::atoi(buffer + 9);
        if (total == 0 && status != 200)
            std::printf("    %.*s\n", static_cast<int>(std::min<ssize_t>(n, 400)), buffer);
        total += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return {status, total};
}

// The direct path a feed replaces: the same statement's rows as text, deflated.
std::size_t direct_fetch(db::Connection& conn, const std::string& sql, uLongf& deflated) {
    std::string raw;
    conn.for_each_row(sql, {}, [&](const db::Row& row) {
        for (std::size_t i = 0; i < row.size(); ++i) {
            raw += row.value(i).to_string();
            raw += '\t';
        }
    });
    deflated = compressBound(raw.size());
    std::string packed(deflated, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &deflated,
              reinterpret_cast<const Bytef*>(raw.data()), raw.size(), Z_DEFAULT_COMPRESSION);
    return raw.size();
}

}  // namespace

int main() {
    host::tune_memory();  // the allocator set up as the server sets it
    db::Connection direct(settings());
    fill(direct);

    host::ServerSettings ss;  // the server's own defaults: pool, workers, timeouts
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
    const auto port = controller.port();

    // The baseline reads the columns the feed answers, as the feed joins them.
    std::string sql;
    {
        test::HttpClient c(port);
        const auto r = c.request("GET", "/datasnap/rest/TSM/GetImpProdutoGeral/999/");
        const auto body = nlohmann::ordered_json::parse(r.body);
        const auto ds = dataset::decode_datasets(dataset::read_dataset_list(body["result"][0]));
        for (const auto& column : ds.at(0).columns)
            sql += (sql.empty() ? "SELECT " : ", ") +
                   std::string(column.name == "VLRVENDA" ? "V." : "P.") + column.name;
        sql +=
            " FROM produto P JOIN kvtppv V ON V.ID_PRODUTO = P.CODI AND V.TABELA = '001' "
            "WHERE V.ID_FILIAL = 1 ORDER BY P.ID";
    }

    double http = 1e9, base = 1e9;
    std::size_t answer = 0, text = 0;
    uLongf deflated = 0;
    for (int round = 0; round < 3; ++round) {
        auto t = Clock::now();
        const auto [status, bytes] = pull(port, kFeed);
        http = std::min(http, seconds_since(t));
        if (status != 200) {
            std::printf("unexpected status %d\n", status);
            return 1;
        }
        answer = bytes;
        t = Clock::now();
        text = direct_fetch(direct, sql, deflated);
        base = std::min(base, seconds_since(t));
    }
    std::printf(
        "(a) GetImpProdutoGeral of %d products: %.3f s over HTTP (%zu bytes), direct fetch + "
        "zlib %.3f s (%zu bytes of text, %lu deflated), ratio %.2f (goal <= 1.3)\n",
        kProducts, http, answer, base, text, static_cast<unsigned long>(deflated), http / base);

    // Memory the allocator kept from earlier answers goes back first, else the answer would
    // reuse it unseen; then the peak is reset so that VmHWM is the peak of this one answer.
    malloc_trim(0);
    bench::reset_peak_memory(getpid());
    const double before = bench::status_mb(getpid(), "VmRSS:");
    const auto [status, bytes] = pull(port, kFeed);
    const double peak = bench::status_mb(getpid(), "VmHWM:");
    const double growth = (peak - before) * 1048576.0;
    std::printf(
        "(b) peak memory growth during one answer: %.1f MiB for %.1f MiB answered, %.2fx "
        "(goal <= 2x)%s\n",
        growth / 1048576.0, static_cast<double>(bytes) / 1048576.0,
        growth / static_cast<double>(bytes), status == 200 ? "" : "  (the call failed)");

    std::atomic<int> complete{0};
    std::vector<std::pair<int, std::size_t>> answers(kTerminals);
    std::vector<std::thread> terminals;
    const auto t = Clock::now();
    for (int i = 0; i < kTerminals; ++i) {
        terminals.emplace_back(
            [&, i] { answers[static_cast<std::size_t>(i)] = pull(port, kFeed); });
    }
    for (auto& th : terminals) th.join();
    // Answers differ only in their headers (the session each opens).
    for (const auto& [s, n] : answers) {
        if (s == 200 && n + 64 > bytes && n < bytes + 64) {
            ++complete;
        } else {
            std::printf("    a terminal got status %d after %zu bytes\n", s, n);
        }
    }
    const double together = seconds_since(t);
    std::printf(
        "(c) %d terminals at once: %d answered in full in %.3f s (%.3f s per answer "
        "alone)\n",
        kTerminals, complete.load(), together, http);
    return complete == kTerminals ? 0 : 1;
}
