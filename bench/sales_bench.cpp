// Sale recording by 16 concurrent terminals, each sale a header, five items (one controlled,
// one cancelled) and two payments (one paid at once) sent in three calls, beside the same
// statements run directly through Connector/C on 16 connections in the same run, taking turns
// (bench/turns.h). Needs the database of bench/sales.sh. Prints figures; fails only when a
// call over HTTP fails.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "bench_db.h"
#include "host/controller.h"
#include "host/memory_tuning.h"
#include "http_client.h"
#include "methods/register_all.h"
#include "methods/stock/stock_moves.h"
#include "module/catalogue.h"
#include "module/db/batch.h"
#include "module/db/connection.h"
#include "module/db/pool.h"
#include "module/module.h"
#include "module/server_clock.h"
#include "sale_lists.h"
#include "turns.h"

using namespace quorvi;
using Clock = std::chrono::steady_clock;

namespace {

// Sizes the threads, the connection pool and the HTTP workers alike, so neither side has more
// connections than the other. The title given to bench::report spells the number out, so change
// both together.
constexpr int kTerminals = 16;
// All terminals draw on the same products, and each starts from sale 0, so they move the same
// stock at about the same time.
constexpr int kProducts = 40;

// The fallback applies only when the variable is unset; text that does not start with a number
// gives 0.
int env_or(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v != nullptr ? std::atoi(v) : fallback;
}

db::ConnectionSettings settings() {
    return bench::db_settings();
}

// One sale as cells by column name: the common source of the HTTP bodies and of the direct
// statements.
struct SaleRows {
    test::Cells header;
    std::vector<test::Cells> items, payments;
};

// The result depends on the arguments alone, so both sides get the same sales under different
// `chave` values.
SaleRows sale_rows(const std::string& chave, std::int64_t number) {
    SaleRows s{test::header_row(chave, number), {}, {}};
    for (int i = 0; i < 5; ++i) {
        // Sale 3 takes products 16 to 20, sale 7 takes 36 to 40, and sale 8 starts again at 1.
        const int product = 1 + static_cast<int>((number * 5 + i) % kProducts);
        s.items.push_back(test::item_row(chave, number, i + 1, product, "1"));
    }
    // The fourth item takes the lot branch of direct_items, which needs LOTE as well as CONTRO.
    s.items[3]["CONTRO"] = "S";
    s.items[3]["LOTE"] = "L" + s.items[3]["CODI"];
    // The fifth item is stored but moves no stock.
    s.items[4]["CANCELADO"] = "S";
    // DN and CH must be among the SIGLA values that clear() puts in prazo: their TPVENC decides
    // whether the receivable is born settled.
    s.payments = {test::payment_row(chave, number, 1, "DN", "50"),
                  test::payment_row(chave, number, 2, "CH", "80")};
    return s;
}

// One call's latency per sale, for each of the three calls.
struct Latencies {
    std::vector<double> header, items, payments;
    // Takes no lock: run_terminals calls it only after every thread has been joined.
    void merge(const Latencies& o) {
        header.insert(header.end(), o.header.begin(), o.header.end());
        items.insert(items.end(), o.items.begin(), o.items.end());
        payments.insert(payments.end(), o.payments.begin(), o.payments.end());
    }
};

// Takes a copy because it sorts. With the default 2400 samples it reads index 2376, the 2377th
// smallest, and turns seconds into milliseconds.
double p99_ms(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return 1000 * v[std::min(v.size() - 1,
                             static_cast<std::size_t>(0.99 * static_cast<double>(v.size())))];
}

// Returns seconds. A sample for items or payments covers the sale's whole list, not one row.
template <typename Fn>
double timed(Fn&& fn) {
    const auto t = Clock::now();
    fn();
    return std::chrono::duration<double>(Clock::now() - t).count();
}

// Runs `terminal(t, latencies)` on 16 threads started together; returns the wall time.
double run_terminals(const std::function<void(int, Latencies&)>& terminal, Latencies& all) {
    // Each thread writes only its own slot, and the vector is full size before the first thread
    // starts, so the slots need no lock and never move.
    std::vector<Latencies> per(kTerminals);
    // The extra count is for the calling thread, which holds every terminal back until it arrives
    // too.
    std::latch start(kTerminals + 1);
    std::vector<std::thread> threads;
    for (int t = 0; t < kTerminals; ++t)
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            terminal(t, per[static_cast<std::size_t>(t)]);
        });
    // Read before the last arrival, so no terminal can begin work ahead of the clock. Any wait for
    // threads still on their way to the latch counts in the wall time.
    const auto begin = Clock::now();
    start.arrive_and_wait();
    for (auto& th : threads) th.join();
    const double wall = std::chrono::duration<double>(Clock::now() - begin).count();
    for (const auto& l : per) all.merge(l);
    return wall;
}

// --- the direct baseline: the statements the server runs, values already bound ---

db::Value value_of(const test::Cells& row, const std::string& name, char kind) {
    // A column missing from the row becomes the empty or zero value of its kind, not an SQL NULL.
    const auto it = row.find(name);
    const bool null = it == row.end();
    switch (kind) {
        case 'T':
            return null ? std::string() : it->second;
        case 'I':
        case 'L':
            return null ? std::int64_t{0} : std::stoll(it->second);
        case 'F':
            return null ? 0.0 : std::stod(it->second);
        default:
            if (null) return db::kZeroDateTime;
            return *db::parse_date_time(it->second);
    }
}

// The two lists run in parallel: values[i] belongs to columns[i], so add to or skip both together.
struct Statement {
    std::vector<std::string> columns;
    std::vector<db::Value> values;
};

// The row insert of a recording table: the received columns it stores, ID as ID_GERADO_CAIXA,
// then CHAVE_IDENT and the sync stamp.
Statement recorded(test::SalePart part, const test::Cells& row,
                   const std::vector<std::string>& not_stored, const db::DateTime& now) {
    Statement s;
    // Goes by the part's column list, not by the row, so a column the row lacks is still stored,
    // with its default.
    for (const auto& [name, kind] : test::sale_columns(part)) {
        if (std::find(not_stored.begin(), not_stored.end(), name) != not_stored.end()) continue;
        // Only the stored name changes; the value is still looked up under ID.
        s.columns.push_back(name == "ID" ? "ID_GERADO_CAIXA" : name);
        s.values.push_back(value_of(row, name, kind));
    }
    s.columns.insert(s.columns.end(), {"CHAVE_IDENT", "DATA_SINCRONIZACAO", "HORA_SINCRONIZACAO"});
    // Same order as the three names above. The date goes in without its time, which has a column
    // of its own.
    s.values.insert(s.values.end(),
                    {std::string(), db::DateTime{now.date}, module::time_text(now)});
    return s;
}

// Binds every column of the part under its received name, including those recorded() leaves out or
// renames, because the lookups and the receivable insert use them.
db::Params params_of(const test::Cells& row, test::SalePart part) {
    db::Params p;
    for (const auto& [name, kind] : test::sale_columns(part))
        p.set(name, value_of(row, name, kind));
    return p;
}

// Left out of the vendasprod insert, though direct_items still reads both from the cells for the
// stock move.
const std::vector<std::string> kItemOnly = {"CODEMP", "CONTRO"};
// Left out of the vendasparc insert; kInsertReceivable takes them as parameters instead.
const std::vector<std::string> kReceivableOnly = {"CAIXA",    "CAIXASEQ", "COMPRADO",
                                                  "VENDEDOR", "NUCOO",    "vCODCVN"};

// Needs `settled` and `hoje` on top of the payment's own columns. With VLRPARC 80 and vpDESCCRT 5,
// VRPREV is 75; a settled row gets SALDO 0 and VRPAGO 75, an open one SALDO 75 with VRPAGO,
// TIPOBAIXA and DTPGTO NULL.
constexpr const char* kInsertReceivable =
    "INSERT INTO receber (CODEMP, ID_TERMINAL, CODCAI, CAIXASEQ, CHAVE, COD_VENDA, CODCLI, "
    "DATALANC, HORA, NUMDOC, SEQDOC, CODTIPO, TIPODOC, CODCARTAO, CODEMIT, BANCO, AGENCIA, "
    "NCONTA, NCHEQUE, COMPENS, LIVRE, NOSSON, CHAVE_IDENT, DTVENC, DTBASE, VRPREV, SALDO, "
    "VRPAGO, TIPOBAIXA, DTPGTO, RESPONSVEL, VENDEDOR, AUTORIZ, DISPESA, ORIG, CODCOO, CANCEL, "
    "rCODCVN, DATA_ALTER, ATUALIZADO) VALUES (:ID_EMPRESA, :ID_TERMINAL, :CAIXA, :CAIXASEQ, "
    ":CHAVE, :COD_VENDA, :CODCLI, :DATA, :HORA, :COD_VENDA, :SEQPARC, :CODTIPO, :TPDOC, "
    ":CODCART, :CODEMIT, :BCO, :AGENCIA, :NCONTA, :NCHEQUE, '', '', '', '', :VENC, :VENC, "
    ":VLRPARC - :vpDESCCRT, IF(:settled, 0, :VLRPARC - :vpDESCCRT), "
    "IF(:settled, :VLRPARC - :vpDESCCRT, NULL), IF(:settled, 'T', NULL), "
    "IF(:settled, :hoje, NULL), :COMPRADO, :VENDEDOR, :AUTORIZA, :DISPESA, 'V', :NUCOO, 'N', "
    ":vCODCVN, :hoje, 'S')";

void direct_header(db::Connection& c, const test::Cells& h, const db::DateTime& now) {
    const db::Params p = params_of(h, test::SalePart::Header);
    // The answer is not used; the query runs so that its cost is counted.
    c.exists("SELECT 1 FROM cliente WHERE CODICLI = :CODCLI", p);
    // A sale already stored ends the call without an insert, so rounds measure inserts only
    // because clear() runs before each.
    if (c.exists("SELECT 1 FROM venda WHERE CODEMP = :CODEMP AND CHAVE = :CHAVE AND COD_VENDA = "
                 ":COD_VENDA LIMIT 1",
                 p))
        return;
    const Statement s = recorded(test::SalePart::Header, h, {}, now);
    db::insert_rows(c, "venda", s.columns, s.values);
}

// Each item has its own transaction, so its row and its stock moves are committed together, and an
// item already stored is skipped without touching stock.
void direct_items(db::Connection& c, const std::vector<test::Cells>& items,
                  const db::DateTime& now) {
    for (const auto& item : items) {
        const db::Params p = params_of(item, test::SalePart::Item);
        db::Transaction unit(c);
        if (c.exists("SELECT 1 FROM vendasprod WHERE CHAVE = :CHAVE AND COD_VENDA = :COD_VENDA "
                     "AND SEQITEM = :SEQITEM LIMIT 1",
                     p))
            continue;
        const Statement s = recorded(test::SalePart::Item, item, kItemOnly, now);
        db::insert_rows(c, "vendasprod", s.columns, s.values);
        if (item.at("CANCELADO") != "S") {
            // QUANTIDADE must be a whole number here: "1" becomes "1.0000".
            const methods::stock::StockMove move{.branch = std::stoll(item.at("CODEMP")),
                                                 .location = std::stoll(item.at("CODLOC")),
                                                 .product = std::stoll(item.at("CODI")),
                                                 .quantity = {item.at("QUANTIDADE") + ".0000"}};
            methods::stock::move_balance(c, move, now);
            // The lot balance moves in addition to the product balance, within the same
            // transaction.
            if (item.at("CONTRO") == "S")
                methods::stock::move_lot_balance(c, move, item.at("LOTE"), now);
        }
        unit.commit();
    }
}

// Each payment and its receivable share one transaction. The parameters stay changeable because
// two more are added for the receivable.
void direct_payments(db::Connection& c, const std::vector<test::Cells>& payments,
                     const db::DateTime& now) {
    for (const auto& pay : payments) {
        db::Params p = params_of(pay, test::SalePart::Payment);
        db::Transaction unit(c);
        if (c.exists("SELECT 1 FROM vendasparc WHERE CHAVE = :CHAVE AND COD_VENDA = :COD_VENDA "
                     "AND SEQPARC = :SEQPARC LIMIT 1",
                     p))
            continue;
        const Statement s = recorded(test::SalePart::Payment, pay, kReceivableOnly, now);
        db::insert_rows(c, "vendasparc", s.columns, s.values);
        const db::Value kind =
            c.scalar("SELECT TPVENC FROM prazo WHERE SIGLA = :CODTIPO LIMIT 1", p);
        // The receivable has a duplicate check of its own, which also matches on CODCLI, so an
        // existing one is kept while the payment row is still stored.
        if (!c.exists("SELECT 1 FROM receber WHERE CHAVE = :CHAVE AND CODCLI = :CODCLI AND "
                      "COD_VENDA = :COD_VENDA AND SEQDOC = :SEQPARC LIMIT 1",
                      p)) {
            // With the rows clear() puts in prazo, DN gives V and is settled, while CH gives P and
            // stays open.
            p.set("settled", kind == db::Value("V"));
            p.set("hoje", db::DateTime{now.date});
            c.execute(kInsertReceivable, p);
        }
        unit.commit();
    }
}

// Both sides reuse the same keys in every round, and rows left behind would turn inserts into
// skipped duplicates. The tables are emptied whole, so the database must hold nothing worth
// keeping.
void clear(db::Connection& c) {
    for (const char* t : {"venda", "vendasprod", "vendasparc", "receber", "estoque", "controlados",
                          "cliente", "prazo"})
        c.execute(std::string("DELETE FROM ") + t);
    // Put back after the deletes: direct_payments reads TPVENC from these rows.
    c.execute("INSERT INTO prazo (CODI, SIGLA, TPVENC) VALUES (1, 'DN', 'V'), (2, 'CH', 'P')");
    c.execute("INSERT INTO cliente (CODICLI, NOME) VALUES (7, 'MARIA')");
}

void print(const char* what, int sales, double wall, const Latencies& l) {
    std::printf(
        "    %-22s %9.0f sales/s   p99 header %6.2f ms   items %6.2f ms   payments %6.2f ms\n",
        what, sales / wall, p99_ms(l.header), p99_ms(l.items), p99_ms(l.payments));
}

}  // namespace

int main() {
    host::tune_memory();  // the allocator set up as the server sets it
    // The default gives 2400 sales for each side in each round.
    const int per_terminal = env_or("QUORVI_BENCH_SALES", 150);
    const int sales = per_terminal * kTerminals;
    db::PoolOptions po;
    po.size = kTerminals;
    db::Pool pool(settings(), po);
    module::Catalogue catalogue;
    const module::PasswordCipher passwords = module::PasswordCipher::random();
    module::Services services{pool, catalogue, {}, passwords};
    transport::Registry registry;
    module::Module m(registry, services);
    methods::register_all(m);
    host::ServerSettings ss;
    ss.http.workers = kTerminals;
    host::Controller controller(registry, ss);
    // Port 0 lets the system choose a free port, so the number is asked for only after the start.
    controller.start("0");
    const auto port = controller.port();
    // Clears and counts on a connection outside the pool, leaving all of the pool to the server.
    db::Connection admin(settings());

    // Bodies are built before the clock starts, so that the terminals only send.
    struct Bodies {
        std::string header, items, payments;
    };
    // Indexed by terminal, then by sale. The threads only read them, so they need no lock.
    std::vector<std::vector<Bodies>> bodies(kTerminals);
    std::vector<std::vector<SaleRows>> rows(kTerminals);
    // Built by appending: GCC 12 warns wrongly about "H" + std::string temporaries.
    const auto terminal = [](char prefix, int t) {
        return std::string(1, prefix) += std::to_string(t);
    };
    for (int t = 0; t < kTerminals; ++t) {
        for (int s = 0; s < per_terminal; ++s) {
            // H marks the keys sent over HTTP and D the direct ones; the sale numbers match, so
            // both sides sell the same products.
            const SaleRows h = sale_rows(terminal('H', t), s);
            bodies[static_cast<std::size_t>(t)].push_back(
                {test::list_body(test::sale_list(test::SalePart::Header, {h.header})),
                 test::list_body(test::sale_list(test::SalePart::Item, h.items)),
                 test::list_body(test::sale_list(test::SalePart::Payment, h.payments))});
            // Kept as cells, so turning them into parameters falls inside the direct side's timed
            // calls.
            rows[static_cast<std::size_t>(t)].push_back(sale_rows(terminal('D', t), s));
        }
    }

    std::printf("Sale recording, %d terminals, %d sales of header + 5 items + 2 payments\n",
                kTerminals, sales);
    // Shared by all terminals and not reset between rounds, so one failed call in any round
    // decides the exit code.
    std::atomic<int> failures{0};
    std::string stored;
    const auto turns = bench::take_turns(
        bench::kRounds,
        [&] {
            clear(admin);
            Latencies http;
            const double wall = run_terminals(
                [&](int t, Latencies& l) {
                    // Opened inside the terminal, as the direct side opens its connection, so the
                    // setup counts in the wall time but in no latency sample.
                    test::HttpClient c(port);
                    const auto call = [&](const char* method, const std::string& body) {
                        // %22 is an encoded double quote: the method name goes quoted in the path.
                        const auto r = c.request(
                            "POST", std::string("/datasnap/rest/TSM/%22") + method + "%22/", body);
                        // Success is judged by the reply's text, not its status. One match is
                        // enough, so this does not check each item of a list.
                        if (r.body.find("Registro Atualizado") == std::string::npos) ++failures;
                    };
                    for (const auto& b : bodies[static_cast<std::size_t>(t)]) {
                        l.header.push_back(
                            timed([&] { call("GetGravaVendasCabecalho", b.header); }));
                        l.items.push_back(timed([&] { call("GetGravaVendasDetalhe", b.items); }));
                        l.payments.push_back(
                            timed([&] { call("GetGravaVendasPagamento", b.payments); }));
                    }
                },
                http);
            // Must be read before the direct turn, whose clear() deletes these rows.
            stored = admin.scalar("SELECT COUNT(*) FROM vendasprod").to_string();
            print("over HTTP", sales, wall, http);
            return sales / wall;
        },
        [&] {
            clear(admin);
            Latencies direct;
            const double wall = run_terminals(
                [&](int t, Latencies& l) {
                    db::Connection c(settings());
                    for (const auto& s : rows[static_cast<std::size_t>(t)]) {
                        // Taken once per sale and outside the timed calls, so its three parts
                        // carry the same stamp.
                        const db::DateTime now =
                            module::local_date_time(std::chrono::system_clock::now());
                        l.header.push_back(timed([&] { direct_header(c, s.header, now); }));
                        l.items.push_back(timed([&] { direct_items(c, s.items, now); }));
                        l.payments.push_back(timed([&] { direct_payments(c, s.payments, now); }));
                    }
                },
                direct);
            print("direct Connector/C", sales, wall, direct);
            return sales / wall;
        });

    // Cancelled items are stored too, so 2400 sales should give 12000 rows. The count is only
    // printed and does not affect the exit code.
    std::printf("    items stored over HTTP in the last round %s of %d; failed calls %d\n",
                stored.c_str(), sales * 5, failures.load());
    // The goal is text for the collected line; missing it does not fail the run.
    bench::report("sale recording, 16 terminals (sales/s; same statements direct)", turns.ours,
                  turns.baseline, "sales/s", "ratio >= 0.9");
    return failures.load() == 0 ? 0 : 1;
}
