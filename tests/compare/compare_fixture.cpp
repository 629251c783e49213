/*
 * Builds two servers with matching methods over separate databases, and puts a comparing proxy
 * before them. The databases and servers are made once per suite and shared by its tests, while
 * the seeded rows are restored before each test. A Rig is made per test: calls enter through its
 * proxy, the shadow compares the candidate's answers, and both feed one report. Tests call
 * settle() before reading that report, since comparisons may still be running when the client has
 * its answer.
 */
#include "compare_fixture.h"

#include <unistd.h>

#include <chrono>
#include <ctime>
#include "std_regex.h"

#include "methods/register_all.h"
#include "test_db.h"
#include "test_env.h"
#include "wait.h"

namespace quorvi::test {

std::unique_ptr<InProcessServer> CompareTest::primary_;
std::unique_ptr<InProcessServer> CompareTest::candidate_;
compare::MethodTable CompareTest::methods_;

namespace {

// The tables the seeded rows and the calls of the tests touch.
const char* const kSeeded[] = {"kvtppc",  "produto", "filial", "cadloc",
                               "estoque", "cliente", "secao",  "grupo"};

// Rows stamp themselves when they are written; loaded from the same dump they carry the
// dump's stamps, as these do.
#define kStamp "'2026-12-01 10:00:00'"
// The rows refer to each other: price and stock both point at product 10, and the stock also at
// branch 1 and location 1. The tests ask for these numbers. A table added here belongs in kSeeded
// too, or its old rows would still be there at the next seeding.
const char* const kSeed[] = {
    "INSERT INTO produto (CODI, DESCRICAO, DTHR_ALTERACAO) VALUES (10, 'Caneta azul', " kStamp ")",
    "INSERT INTO kvtppc (ID, ID_PRODUTO, ID_FILIAL, VLRCUSTO, VLRCOMPRA, VLRVENDA, DTHR_ALTERACAO) "
    "VALUES (1, 10, 1, 1.25, 1.10, 2.50, " kStamp ")",
    "INSERT INTO filial (CODFIL, NMEFANT) VALUES (1, 'Loja Centro')",
    "INSERT INTO cadloc (CODLOC, DSCLOC) VALUES (1, 'Deposito')",
    "INSERT INTO estoque (ID_PRODUTO, ID_CODFIL, ID_CODLOC, QNTPRD, RESERVA) VALUES (10, 1, 1, 7, "
    "0)",
    "INSERT INTO cliente (CODICLI, NOME, CIDADE, DTHR_ALTERACAO) "
    "VALUES (5, 'Maria Souza', 'Recife', " kStamp ")",
    "INSERT INTO secao (CODSEC, NMESEC, PERCVD, PERCES) VALUES (1, 'Papelaria', 0, 0)",
    "INSERT INTO grupo (CODI, DESCRICAO, DTHR_ALTERACAO) VALUES (3, 'Escrita', " kStamp ")",
};
#undef kStamp

// The process id keeps test runs on one database server apart: process 4242 gets quorvi_cmp_4242_p
// and quorvi_cmp_4242_c.
std::string database_name(const char* side) {
    return "quorvi_cmp_" + std::to_string(::getpid()) + "_" + side;
}

// A database with every table of the test database, empty.
void create_like_test_db(const std::string& name) {
    db::Connection admin(test_db_settings(""));
    // A run that ended early may have left a database under a reused process id, and CREATE would
    // fail on it.
    admin.execute("DROP DATABASE IF EXISTS " + name);
    admin.execute("CREATE DATABASE " + name + " CHARACTER SET utf8mb4");
    const std::string source = TestDbEnv::get().database;
    // Views are left out because CREATE TABLE ... LIKE accepts base tables only. It copies columns
    // and indexes but no rows or foreign keys, so seeding need not follow an order between tables.
    const auto tables = admin.fetch_all(
        "SELECT TABLE_NAME FROM information_schema.TABLES WHERE TABLE_SCHEMA = :db "
        "AND TABLE_TYPE = 'BASE TABLE'",
        {{"db", source}});
    for (const auto& row : tables.rows) {
        const std::string t = row.front().text_or_empty();
        admin.execute("CREATE TABLE " + name + ".`" + t + "` LIKE " + source + ".`" + t + "`");
    }
}

std::string clock_text() {
    const auto now = std::chrono::system_clock::now();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch());
    const std::time_t tt = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    // localtime_r fills a local tm, so calls on several threads share no buffer.
    localtime_r(&tt, &tm);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%03d", tm.tm_hour, tm.tm_min, tm.tm_sec,
                  static_cast<int>(ms.count() % 1000));
    return buf;
}

}  // namespace

// Each step uses the one before it, and the controller starts last so that no call arrives before
// the methods are registered. The members are destroyed in reverse, the controller first and the
// pool last.
InProcessServer::InProcessServer(const std::string& database) {
    db::PoolOptions o;
    o.size = 4;
    pool_ = std::make_unique<db::Pool>(test_db_settings(database), o);
    services_ =
        std::make_unique<module::Services>(module::Services{*pool_, catalogue_, {}, passwords_});
    module_ = std::make_unique<module::Module>(registry_, *services_);
    methods::register_all(*module_);
    using module::MethodKind;
    using module::ParamType;
    using module::ResultType;
    module_->method("HoraServidor", MethodKind::Read, {}, ResultType::String,
                    [](module::Call&) -> module::Result { return clock_text(); });
    // The arguments are only tested for null, so the answer is the number of sections: 1 as
    // seeded, 2 once a test adds one.
    module_->scalar("ConfereSenha", {{"Usuario", ParamType::String}, {"Senha", ParamType::String}},
                    ResultType::Integer,
                    "SELECT COUNT(*) FROM secao WHERE :Usuario IS NOT NULL AND :Senha IS NOT NULL");
    host::ServerSettings s;
    s.stop_grace = std::chrono::seconds(5);
    controller_ = std::make_unique<host::Controller>(registry_, s);
    controller_->start("0");
}

InProcessServer::~InProcessServer() = default;

// The settings are a copy whose primary is replaced by the given port; the candidate stays as the
// test set it.
Rig::Rig(const compare::MethodTable& methods, compare::ShadowSettings settings,
         unsigned short primary_port) {
    std::map<std::string, std::string, std::less<>> kinds;
    for (const auto& [name, info] : methods) kinds.emplace(name, std::string(to_string(info.kind)));
    report_ = std::make_unique<compare::Report>(kinds);
    settings.primary = {"127.0.0.1", std::to_string(primary_port)};
    const std::string candidate = settings.candidate.text();
    shadow_ = std::make_unique<compare::Shadow>(settings, methods, *report_);
    compare::ProxySettings p;
    p.primary = settings.primary;
    p.listen_address = "127.0.0.1";
    const std::string primary = settings.primary.text();
    // The callback outlives this constructor, so it holds both addresses by value. It reads
    // shadow_ when called, which is why the proxy must stop before the shadow goes.
    proxy_ = std::make_unique<compare::Proxy>(p, *report_, *shadow_, [this, primary, candidate] {
        compare::ProxyFigures f;
        f.primary = primary;
        f.candidate = candidate;
        f.queued = shadow_->queued();
        f.queue_limit = shadow_->queue_limit();
        return f;
    });
    proxy_->start(0, 0, true);
}

// The proxy uses the shadow and its callback reads it, so the order matters. The report, which
// both refer to, is destroyed last.
Rig::~Rig() {
    proxy_->stop();
    shadow_.reset();
}

// Waits for the counts to cover every call seen, such as 40 seen with 40 failed or skipped, and
// then for the shadow to drain. On a timeout the report is printed, but ASSERT leaves only this
// function, not the calling test.
void Rig::settle() {
    ASSERT_TRUE(wait_until([&] {
        const auto t = report_->totals("");
        return t.compared + t.skipped + t.failed >= t.seen && shadow_->drain({});
    })) << json().dump(2);
}

nlohmann::ordered_json Rig::json() const {
    return nlohmann::ordered_json::parse(report_->json({}));
}

// A method without differences gets no entry, so comparing the whole map also proves that no other
// method differed.
std::map<std::string, std::vector<std::string>> Rig::differences() const {
    std::map<std::string, std::vector<std::string>> out;
    const auto report = json();
    for (const auto& m : report["methods"]) {
        for (const auto& d : m["differences"])
            out[m["method"].get<std::string>()].push_back(d["field"].get<std::string>());
    }
    return out;
}

void CompareTest::SetUpTestSuite() {
    create_like_test_db(primary_db());
    create_like_test_db(candidate_db());
    primary_ = std::make_unique<InProcessServer>(primary_db());
    candidate_ = std::make_unique<InProcessServer>(candidate_db());
    methods_ = compare::method_table_of(primary_->registry());
}

// The servers go first, so their pools are closed before the databases are dropped.
void CompareTest::TearDownTestSuite() {
    primary_.reset();
    candidate_.reset();
    db::Connection admin(test_db_settings(""));
    admin.execute("DROP DATABASE IF EXISTS " + primary_db());
    admin.execute("DROP DATABASE IF EXISTS " + candidate_db());
}

void CompareTest::SetUp() {
    seed();
}

std::string CompareTest::primary_db() {
    return database_name("p");
}

std::string CompareTest::candidate_db() {
    return database_name("c");
}

// Opened on first use, so it must not be called before SetUpTestSuite has created the database.
db::Connection& CompareTest::primary_sql() {
    static db::Connection c(test_db_settings(primary_db()));
    return c;
}

db::Connection& CompareTest::candidate_sql() {
    static db::Connection c(test_db_settings(candidate_db()));
    return c;
}

// Both sides run the same statements and so end up equal. A table that tests write to has to be in
// kSeeded for its rows to be cleared.
void CompareTest::seed() {
    for (db::Connection* c : {&primary_sql(), &candidate_sql()}) {
        for (const char* t : kSeeded) c->execute(std::string("DELETE FROM ") + t);
        for (const char* s : kSeed) c->execute(s);
    }
}

compare::ShadowSettings CompareTest::shadow_settings(unsigned short candidate_port) const {
    compare::ShadowSettings s;
    s.candidate = {"127.0.0.1", std::to_string(candidate_port)};
    s.workers = 2;
    s.noise_first = 0;  // the noise test asks for its own
    s.noise_every = 0;
    return s;
}

// Header names are expected in lowercase here. A value holding dssessionexpires=1199 becomes
// dssessionexpires=*, while status, reason, header order and body must match exactly.
std::string comparable(const HttpResponse& r) {
    static const std::regex expires("dssessionexpires=[0-9]+");
    std::string out = std::to_string(r.status) + " " + r.reason + "\n";
    for (const auto& [name, value] : r.headers) {
        if (name == "date") continue;
        out += name + ": " + std::regex_replace(value, expires, "dssessionexpires=*") + "\n";
    }
    return out + "\n" + r.body;
}

}  // namespace quorvi::test
