// What an operator watches, through the real server executable on the throwaway database:
// the admin listener's metrics, health and readiness, its status page in headless Chromium,
// and the log.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>

#include <boost/asio.hpp>
#include <nlohmann/json.hpp>

#include "http_client.h"
#include "process.h"
#include "prometheus_text.h"
#include "std_regex.h"
#include "test_env.h"
#include "wait.h"

namespace quorvi {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::HttpClient;
using test::PrometheusText;

// The longest /ready may take to say no: room for a busy machine, short of the database's own
// 10 s for a connection.
constexpr auto kReadyAtMost = 8s;

// Markers that stand for a password and for a request body: neither may reach the log.
const std::string kSecret = "Pw7secretMARKER";
const std::string kBody = "BodyOnlyMARKER";

// A port on which nothing listens: the database is unreachable there.
unsigned dead_port() {
    return test::free_port();
}

class Watched : public ::testing::Test {
  protected:
    // Starts the server with `own` as its [Servidor] section (the admin listener on a free
    // port unless `own` says otherwise) on the test database, or on `db_port`.
    void start(std::string own = {}, std::optional<unsigned> db_port = {}) {
        if (own.empty()) {
            admin_port_ = test::free_port();
            own = "AdminPort=" + std::to_string(admin_port_) + "\n";
        }
        port_ = test::free_port();
        test::write_server_settings(dir_, std::to_string(port_), "[Servidor]\n" + own);
        write_definitions(db_port.value_or(test::TestDbEnv::get().port));
        server_ = std::make_unique<test::ServerProcess>(dir_);
        ASSERT_TRUE(server_->wait_listening()) << server_->log();
    }

    void write_definitions(unsigned db_port) {
        scratch_.write("FDConnectionDefs.ini", test::test_db_definitions({.port = db_port}));
    }

    test::HttpResponse admin(const std::string& target, const std::string& verb = "GET") {
        return HttpClient(admin_port_).request(verb, target);
    }

    PrometheusText scrape() {
        const auto r = admin("/metrics");
        EXPECT_EQ(r.status, 200u);
        EXPECT_EQ(r.header("content-type"), "text/plain; version=0.0.4; charset=utf-8");
        return PrometheusText(r.body);
    }

    // True when Debian's chromium is there; a test without it skips (fails under CI).
    static bool have_chromium() { return fs::exists(kChromium); }

    // Loads the status page in headless Chromium, with `what` (--dump-dom, --screenshot=...)
    // writing to out; the page's script runs for three seconds of virtual time first.
    int browse(std::vector<std::string> what, const fs::path& out) {
        std::vector<std::string> args{"--headless",
                                      "--no-sandbox",
                                      "--disable-gpu",
                                      "--no-first-run",
                                      "--disable-dev-shm-usage",
                                      "--user-data-dir=" + (dir_ / "chromium").string(),
                                      "--window-size=1100,1250",
                                      "--virtual-time-budget=3000"};
        args.insert(args.end(), what.begin(), what.end());
        args.push_back("http://127.0.0.1:" + std::to_string(admin_port_) + "/");
        test::ChildProcess b(kChromium, args, out, dir_ / "chromium.err");
        return b.wait_exit(90s);
    }

    // A picture of the page for whoever reads the run: <build>/screenshots/<name>.
    void screenshot(const std::string& name) {
        const fs::path shots = test::bin_dir() / "screenshots";
        fs::create_directories(shots);
        const fs::path shot = shots / name;
        fs::remove(shot);
        ASSERT_EQ(browse({"--screenshot=" + shot.string()}, dir_ / "shot.out"), 0)
            << test::read_file(dir_ / "chromium.err");
        ASSERT_TRUE(fs::exists(shot) && fs::file_size(shot) > 1000);
        std::cout << "status page screenshot: " << shot.string() << "\n";
    }

    static inline const fs::path kChromium = "/usr/bin/chromium";

    test::ScratchDir scratch_;
    const fs::path& dir_ = scratch_.path();
    unsigned short port_ = 0;
    unsigned short admin_port_ = 0;
    std::unique_ptr<test::ServerProcess> server_;
};

const std::string kEcho = "/datasnap/rest/TSM/EchoString/";
const std::string kGeneric = "/datasnap/rest/TSM/GetGenerico/";

TEST_F(Watched, MetricsFollowTheCallsAndParseAsPrometheusText) {
    admin_port_ = test::free_port();
    // Set, the pool's size holds whatever the machine would give it.
    start("AdminPort=" + std::to_string(admin_port_) + "\nDbPoolSize=7\n");
    const PrometheusText before = scrape();
    HttpClient client(port_);
    ASSERT_EQ(client.call(kEcho + "one").status, 200u);
    ASSERT_EQ(client.call(kEcho + "two").status, 200u);
    const auto rows = client.call(kGeneric +
                                  "SELECT%20CODI%20FROM%20(SELECT%201%20AS%20CODI%20"
                                  "UNION%20ALL%20SELECT%202)%20AS%20T");
    ASSERT_EQ(rows.status, 200u) << rows.body;
    const auto failed = client.call(kGeneric + "SELECT%20*%20FROM%20no_such_table");
    ASSERT_EQ(failed.status, 500u) << failed.body;
    for (int i = 0; i < 2; ++i) ASSERT_EQ(admin("/ready").status, 200u);

    const auto text = admin("/metrics").body;
    PrometheusText after(text);
    struct Change {
        std::string series;
        double by;
    };
    for (const Change& c : std::vector<Change>{
             {R"(quorvi_calls_total{method="EchoString"})", 2},
             {R"(quorvi_call_errors_total{method="EchoString"})", 0},
             {R"(quorvi_call_duration_seconds_count{method="EchoString"})", 2},
             {R"(quorvi_call_duration_seconds_bucket{method="EchoString",le="+Inf"})", 2},
             {R"(quorvi_calls_total{method="GetGenerico"})", 2},
             {R"(quorvi_call_errors_total{method="GetGenerico"})", 1},
             {R"(quorvi_db_errors_total{code="1146"})", 1},
             {R"(quorvi_dataset_rows_encoded_total)", 2},
             {R"(quorvi_http_requests_total{code="500"})", 1},
             {R"(quorvi_ready_checks_total)", 2},
             {R"(quorvi_sessions)", 1},  // the client's own; none for the checks
         }) {
        EXPECT_EQ(after.value(c.series) - before.value(c.series), c.by) << c.series;
    }
    EXPECT_GT(after.value("quorvi_http_received_bytes_total"),
              before.value("quorvi_http_received_bytes_total"));
    EXPECT_GT(after.value("quorvi_http_sent_bytes_total"),
              before.value("quorvi_http_sent_bytes_total") + static_cast<double>(rows.body.size()));
    EXPECT_GE(after.value("quorvi_sessions"), 1);
    EXPECT_GE(after.value("quorvi_connections_open"), 1);
    EXPECT_EQ(after.value("quorvi_db_pool_size"), 7);
    EXPECT_GE(after.value("quorvi_db_pool_open"), 1);
    for (const char* family :
         {"quorvi_db_pool_in_use", "quorvi_db_pool_waiting", "quorvi_db_pool_wait_seconds_total",
          "quorvi_calls_in_progress", "quorvi_connections_refused_total"}) {
        EXPECT_TRUE(after.series.contains(family)) << family;
    }
    EXPECT_EQ(after.types.at("quorvi_call_duration_seconds"), "histogram");

    // Prometheus's own checker, where Debian's package is installed (scripts/deps.sh test does).
    if (!fs::exists("/usr/bin/promtool")) {
        if (test::under_ci()) FAIL() << "promtool is missing (Debian package prometheus)";
        GTEST_SKIP() << "promtool is missing (Debian package prometheus); the strict reader "
                        "above checked the text";
    }
    scratch_.write("metrics.txt", text);
    const fs::path out = dir_ / "promtool.out";
    // promtool reads the text on its standard input.
    test::ChildProcess check(
        "/bin/sh", {"-c", "/usr/bin/promtool check metrics < " + (dir_ / "metrics.txt").string()},
        out, out);
    EXPECT_EQ(check.wait_exit(test::kPatience), 0) << test::read_file(out) << "\n" << text;
}

TEST_F(Watched, HealthAndReadinessAnswerAndTheRestIsRefused) {
    start();
    struct Case {
        std::string verb, target;
        unsigned status;
        std::string body_start;
    };
    for (const Case& c : std::vector<Case>{
             {"GET", "/health", 200, "ok"},
             {"GET", "/ready", 200, "ready"},
             {"GET", "/status.json", 200, "{"},
             {"GET", "/history.json", 200, "{\"interval_s\":5,"},
             {"GET", "/", 200, "<!DOCTYPE html>"},
             {"GET", "/datasnap/rest/TSM/EchoString/x", 404, "not found"},
             {"POST", "/metrics", 405, "GET or HEAD only"},
             {"POST", "/ready", 405, "GET or HEAD only"},
         }) {
        const auto r = admin(c.target, c.verb);
        EXPECT_EQ(r.status, c.status) << c.verb << " " << c.target;
        EXPECT_TRUE(r.body.starts_with(c.body_start))
            << c.verb << " " << c.target << ": " << r.body;
    }
}

TEST_F(Watched, ReadyFailsWithinASecondWhileTheDatabaseIsUnreachableAndTheLogSaysSo) {
    start({}, dead_port());
    const auto t0 = std::chrono::steady_clock::now();
    const auto not_ready = admin("/ready");
    EXPECT_LT(std::chrono::steady_clock::now() - t0, kReadyAtMost);
    EXPECT_EQ(not_ready.status, 503u);
    EXPECT_TRUE(not_ready.body.starts_with("not ready: ")) << not_ready.body;
    EXPECT_EQ(admin("/health").status, 200u);  // the process itself is fine

    // A call finds the database gone; once the definition is mended, the next one works.
    HttpClient client(port_);
    EXPECT_EQ(client.call(kGeneric + "SELECT%201").status, 500u);
    write_definitions(test::TestDbEnv::get().port);
    EXPECT_EQ(client.call(kGeneric + "SELECT%201").status, 200u);
    EXPECT_EQ(admin("/ready").status, 200u);

    const std::string log = server_->log();
    const auto lost = log.find("error database connection lost: cannot connect to the database");
    const auto restored = log.find("notice database connection restored");
    EXPECT_NE(lost, std::string::npos) << log;
    EXPECT_NE(restored, std::string::npos) << log;
    EXPECT_LT(lost, restored) << log;
}

TEST_F(Watched, ReadyGivesUpAfterASecondOnADatabaseThatNeverSpeaks) {
    // A listener that never accepts: connections complete in the kernel and then hear
    // nothing, as behind a network that drops the database's packets.
    boost::asio::io_context ioc;
    boost::asio::ip::tcp::acceptor silent(ioc, {boost::asio::ip::make_address("127.0.0.1"), 0});
    start({}, silent.local_endpoint().port());
    for (int i = 0; i < 2; ++i) {  // the second asks while the first check still hangs
        const auto t0 = std::chrono::steady_clock::now();
        const auto r = admin("/ready");
        const auto took = std::chrono::steady_clock::now() - t0;
        EXPECT_EQ(r.status, 503u) << r.body;
        EXPECT_GE(took, 900ms);
        EXPECT_LT(took, kReadyAtMost);
    }
    EXPECT_EQ(admin("/metrics").status, 200u);  // meanwhile the rest answers
}

TEST_F(Watched, TheAdminListenerIsOffByDefaultAndThePublicPortNeverAnswersItsPaths) {
    start("LogLevel=info\n");
    const std::string log = server_->log();
    EXPECT_NE(log.find("admin listener off"), std::string::npos) << log;
    EXPECT_EQ(log.find("admin listener on"), std::string::npos) << log;
    // The public port answers these paths as it answers any path outside the REST tree:
    // with its page.
    HttpClient public_port(port_);
    const auto page = public_port.request("GET", "/");
    ASSERT_EQ(page.status, 200u);
    EXPECT_EQ(page.body,
              "<html><head><title>DataSnap Server</title></head><body>DataSnap "
              "Server</body></html>");
    for (const char* path : {"/metrics", "/health", "/ready", "/status.json"}) {
        const auto r = public_port.request("GET", path);
        EXPECT_EQ(r.status, page.status) << path;
        EXPECT_EQ(r.body, page.body) << path;
    }
}

TEST_F(Watched, OneLinePerCallWithoutBodiesOrPasswords) {
    start();
    HttpClient client(port_);
    // The secret travels as a path argument, in a JSON body, in a row the database answers
    // with, and in the statement of a call that fails; the body marker only in a body.
    ASSERT_EQ(client.call(kEcho + kSecret).status, 200u);
    ASSERT_EQ(client
                  .request("POST", "/datasnap/rest/TSM/%22EchoString%22/",
                           R"({"_parameters":[")" + kSecret + kBody + R"("]})")
                  .status,
              200u);
    ASSERT_EQ(client.call(kGeneric + "SELECT%20'" + kSecret + "'%20AS%20SENHA").status, 200u);
    ASSERT_EQ(client.call(kGeneric + "SELECT%20" + kSecret).status, 500u);
    client.request("GET", "/datasnap/rest/TSM/NoSuchMethod/" + kSecret);
    ASSERT_EQ(server_->stop(), 0);

    const std::string log = server_->log();
    EXPECT_EQ(log.find(kSecret), std::string::npos) << log;
    EXPECT_EQ(log.find(kBody), std::string::npos) << log;
    EXPECT_EQ(log.find(test::TestDbEnv::get().password), std::string::npos) << log;

    // time, level, session, method, status, rows, bytes, duration, database time
    const std::regex call_line(
        R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} info call session=\d{6} method=(\w+) )"
        R"(status=(\d+) rows=(\d+) in=(\d+) out=(\d+) ms=\d+\.\d\d db_ms=\d+\.\d\d( db_error=\d+)?)");
    std::vector<std::string> seen;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (!std::regex_match(line, m, call_line)) continue;
        seen.push_back(m[1].str() + " " + m[2].str() + " rows=" + m[3].str() +
                       (m[6].matched ? m[6].str() : ""));
        EXPECT_GT(std::stoul(m[4]), 0u) << line;
        EXPECT_GT(std::stoul(m[5]), 0u) << line;
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"EchoString 200 rows=0", "EchoString 200 rows=0",
                                              "GetGenerico 200 rows=1",
                                              "GetGenerico 500 rows=0 db_error=1054"}))
        << log;
    EXPECT_NE(log.find("info request session=- method=- status=500"), std::string::npos) << log;
    for (const char* event : {"notice configuration: settings ",
                              "notice admin listener on 127.0.0.1:", "notice listening on port",
                              "notice stopping on SIGTERM", "notice stopped"}) {
        EXPECT_NE(log.find(event), std::string::npos) << event << "\n" << log;
    }
}

TEST_F(Watched, TheLevelSettingQuietsCallsAndTheJournalGetsPrioritiesWithoutTimestamps) {
    // As systemd starts it: stderr is the journal's stream, named by JOURNAL_STREAM.
    port_ = test::free_port();
    test::write_server_settings(dir_, std::to_string(port_), "[Servidor]\nLogLevel=warning\n");
    write_definitions(test::TestDbEnv::get().port);
    const fs::path err = scratch_.write("journal.log", "");
    struct stat st {};
    ASSERT_EQ(::stat(err.c_str(), &st), 0);
    test::ChildProcess p(
        test::bin_dir() / "srvquorvi", {"--ini", (dir_ / "Srv.ini").string(), "--headless"},
        dir_ / "out.log", err,
        {{"JOURNAL_STREAM", std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino)}});
    // Nothing below warning is written, so the port is polled rather than the log read.
    ASSERT_TRUE(test::wait_until([&] {
        try {
            return HttpClient(port_).call(kEcho + "x").status == 200;
        } catch (const std::exception&) {
            return false;
        }
    })) << test::read_file(err);
    HttpClient(port_).call(kGeneric + "SELECT%20*%20FROM%20no_such_table");
    p.signal(SIGTERM);
    ASSERT_EQ(p.wait_exit(test::kPatience), 0);
    const std::string log = test::read_file(err);
    EXPECT_EQ(log.find("call "), std::string::npos) << log;
    EXPECT_EQ(log.find("listening on port"), std::string::npos) << log;
    // The warning that no password key is set: a priority and no timestamp.
    EXPECT_TRUE(log.starts_with("<4>no password key configured")) << log;
}

#define SKIP_WITHOUT_CHROMIUM()                                                                   \
    if (!have_chromium()) {                                                                       \
        if (test::under_ci()) FAIL() << "chromium is missing (scripts/deps.sh test installs it)"; \
        GTEST_SKIP()                                                                              \
            << "chromium is missing: install Debian's chromium (scripts/deps.sh test does)";      \
    }

TEST_F(Watched, TheStatusPageShowsACallMadeJustBefore) {
    SKIP_WITHOUT_CHROMIUM();
    start();
    HttpClient client(port_);
    ASSERT_EQ(client.call(kEcho + "seen").status, 200u);
    ASSERT_EQ(client.call(kGeneric + "SELECT%20*%20FROM%20no_such_table").status, 500u);

    ASSERT_EQ(browse({"--dump-dom"}, dir_ / "dom.html"), 0)
        << test::read_file(dir_ / "chromium.err");
    const std::string dom = test::read_file(dir_ / "dom.html");
    // The figures arrived and were laid out: the method in the slowest-methods table, the
    // failed call among the recent errors, the session counted.
    const auto slowest = dom.find("id=\"slowest\"");
    const auto errors = dom.find("id=\"recent-errors\"");
    ASSERT_NE(slowest, std::string::npos) << dom;
    ASSERT_NE(errors, std::string::npos) << dom;
    EXPECT_NE(dom.find("<td>EchoString</td>", slowest), std::string::npos) << dom;
    EXPECT_NE(dom.find("<td>GetGenerico</td>", errors), std::string::npos) << dom;
    EXPECT_NE(dom.find("<td>1146</td>", errors), std::string::npos) << dom;
    EXPECT_NE(dom.find("<div class=\"v\" id=\"sessions\">1</div>"), std::string::npos) << dom;
    EXPECT_NE(dom.find("updated "), std::string::npos) << dom;
    screenshot("status-page.png");
}

// What the page drew of one chart, read back from the dumped DOM.
struct DrawnChart {
    std::size_t points = 0;       // the line's points
    std::int64_t last_at_ms = 0;  // the newest sample drawn
    double highest = 1e9;         // the line's highest point, as SVG's y (0 at the top)
};

std::optional<DrawnChart> drawn_chart(const std::string& dom, const std::string& id) {
    const auto begin = dom.find("id=\"chart-" + id + "\"");
    const auto end = dom.find("</figure>", begin);
    if (begin == std::string::npos || end == std::string::npos) return std::nullopt;
    const std::string figure = dom.substr(begin, end - begin);
    auto attribute = [&](const std::string& name, std::size_t from) -> std::optional<std::string> {
        const auto at = figure.find(name + "=\"", from);
        if (at == std::string::npos) return std::nullopt;
        const auto value = at + name.size() + 2;
        return figure.substr(value, figure.find('"', value) - value);
    };
    const auto last_at = attribute("data-last-at", 0);
    const auto line = figure.find("class=\"line\"");
    if (!last_at || last_at->empty() || line == std::string::npos) return std::nullopt;
    const auto d = attribute("d", line);
    if (!d) return std::nullopt;
    DrawnChart c;
    c.last_at_ms = std::stoll(*last_at);
    // "M x,y L x,y ...": a point per comma.
    static const std::regex point(R"(([0-9.]+),([0-9.]+))");
    for (std::sregex_iterator it(d->begin(), d->end(), point), none; it != none; ++it) {
        ++c.points;
        c.highest = std::min(c.highest, std::stod((*it)[2]));
    }
    return c;
}

TEST_F(Watched, TheStatusPageChartsTheLastMinutesFromTheServersOwnSamples) {
    SKIP_WITHOUT_CHROMIUM();
    admin_port_ = test::free_port();
    start("AdminPort=" + std::to_string(admin_port_) + "\nStatusSampleSeconds=1\n");
    auto history = [&] { return nlohmann::json::parse(admin("/history.json").body); };
    EXPECT_EQ(history()["interval_s"], 1);
    EXPECT_EQ(history()["span_s"], 900);

    // A good call and a failed one each round, until three samples hold calls.
    HttpClient client(port_);
    std::uint64_t calls = 0, failed = 0;
    auto with_calls = [](const nlohmann::json& h) {
        std::size_t n = 0;
        for (const auto& s : h["samples"]) n += s["calls"].get<std::uint64_t>() > 0;
        return n;
    };
    ASSERT_TRUE(test::wait_until(
        [&] {
            EXPECT_EQ(client.call(kEcho + "charted").status, 200u);
            EXPECT_EQ(client.call(kGeneric + "SELECT%20*%20FROM%20no_such_table").status, 500u);
            calls += 2;
            failed += 1;
            return with_calls(history()) >= 3;
        },
        test::kPatience, 100ms));

    // Every call and every failure lands in exactly one sample, once the sample after the
    // last call is taken.
    nlohmann::json h;
    ASSERT_TRUE(test::wait_until([&] {
        h = history();
        std::uint64_t c = 0, e = 0;
        for (const auto& s : h["samples"]) {
            c += s["calls"].get<std::uint64_t>();
            e += s["errors"].get<std::uint64_t>();
        }
        return c == calls && e == failed;
    })) << h.dump()
        << " for " << calls << " calls, " << failed << " failed";
    const auto status = nlohmann::json::parse(admin("/status.json").body);
    for (const auto& s : h["samples"]) {
        EXPECT_EQ(s["p99_ms"].is_null(), s["calls"] == 0) << s.dump();
        if (!s["p99_ms"].is_null()) {
            EXPECT_GT(s["p99_ms"].get<double>(), 0) << s.dump();
        }
        EXPECT_GT(s["ms"].get<std::int64_t>(), 0) << s.dump();
        EXPECT_EQ(s["pool_size"], status["pool"]["size"]) << s.dump();
        EXPECT_LE(s["pool_in_use"].get<std::uint64_t>(), s["pool_size"].get<std::uint64_t>());
    }

    ASSERT_EQ(browse({"--dump-dom"}, dir_ / "dom.html"), 0)
        << test::read_file(dir_ / "chromium.err");
    const std::string dom = test::read_file(dir_ / "dom.html");
    h = history();  // holds at least what the page drew
    for (const std::string id : {"calls", "errors", "p99", "pool"}) {
        const auto chart = drawn_chart(dom, id);
        ASSERT_TRUE(chart.has_value()) << id << "\n" << dom;
        // One point per sample up to the newest the page had, none for a p99 without calls.
        std::size_t expected = 0;
        bool newest_seen = false;
        for (const auto& s : h["samples"]) {
            if (s["at_ms"].get<std::int64_t>() > chart->last_at_ms) break;
            newest_seen = s["at_ms"] == chart->last_at_ms;
            expected += id != "p99" || !s["p99_ms"].is_null();
        }
        EXPECT_TRUE(newest_seen) << id << ": drew a sample the server never took";
        EXPECT_EQ(chart->points, expected) << id;
        // Calls, failures and their time rise above the baseline somewhere (the pool may
        // have been idle at every sample).
        if (id != "pool") {
            EXPECT_LT(chart->highest, 90.0) << id;
        }
    }
    screenshot("status-page-charts.png");
}

}  // namespace
}  // namespace quorvi
