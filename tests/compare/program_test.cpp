// quorvi-compare as an operator runs it, between two server executables: it says where it
// listens, relays a call, counts it in /metrics, writes its report on demand and at exit, and
// shows it on its status page in headless Chromium.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "http_client.h"
#include "port_claim.h"
#include "process.h"
#include "test_env.h"
#include "wait.h"

namespace quorvi::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Each test gets its own scratch directory, in which settings, logs, reports and the browser
// profile are kept apart by subdirectory or file name.
class CompareProgram : public ::testing::Test {
  protected:
    // A server without a database: EchoString still answers.
    std::unique_ptr<ServerProcess> server(const fs::path& dir, unsigned short& port) {
        // The directory is made first because the settings and the process both work in it. The
        // port comes back through the reference, so the caller can name this server on the command
        // line.
        fs::create_directories(dir);
        port = write_server_settings(dir);
        auto p = std::make_unique<ServerProcess>(dir);
        // EXPECT rather than ASSERT: an ASSERT macro returns nothing and does not compile in a
        // function with a return value.
        EXPECT_TRUE(p->wait_listening()) << p->log();
        return p;
    }

    ScratchDir dir_;
};

TEST_F(CompareProgram, RelaysCountsAndReports) {
    unsigned short primary_port = 0, candidate_port = 0;
    auto primary = server(dir_.path() / "primary", primary_port);
    auto candidate = server(dir_.path() / "candidate", candidate_port);
    const unsigned short port = free_port();
    const unsigned short admin = free_port();
    const fs::path reports = dir_.path() / "reports";
    const fs::path err = dir_.path() / "compare.err";
    ChildProcess proxy(
        bin_dir() / "quorvi-compare",
        {"--primary", "http://127.0.0.1:" + std::to_string(primary_port), "--candidate",
         "http://127.0.0.1:" + std::to_string(candidate_port), "--port", std::to_string(port),
         "--admin-port", std::to_string(admin), "--report-dir", reports.string()},
        dir_.path() / "compare.out", err);
    // The first call must wait for this log line, because a connection made earlier could be
    // refused. The port is part of the text sought, so the line must name the one that was asked
    // for.
    ASSERT_TRUE(wait_until([&] {
        return read_file(err).find("listens on port " + std::to_string(port)) != std::string::npos;
    })) << read_file(err);

    HttpClient client(port);
    const auto answer = client.call("/datasnap/rest/TSM/EchoString/abc");
    EXPECT_EQ(answer.status, 200u);
    EXPECT_EQ(answer.body, R"({"result":["abc"]})");

    HttpClient operator_(admin);
    // The newline after the 1 is part of the match: without it a count of 10 would pass too.
    const std::string compared =
        "quorvi_compare_calls_total{method=\"EchoString\",outcome=\"compared\"} 1\n";
    // Polled, since the client can have its answer before the comparison is counted.
    EXPECT_TRUE(wait_until([&] {
        return operator_.request("GET", "/metrics").body.find(compared) != std::string::npos;
    })) << operator_.request("GET", "/metrics").body;

    const auto written = operator_.request("POST", "/report");
    ASSERT_EQ(written.status, 200u) << written.body;
    const auto paths = nlohmann::json::parse(written.body);
    const auto report = nlohmann::json::parse(read_file(paths["json"].get<std::string>()));
    // One call compared and none different: both servers gave the same echo.
    EXPECT_EQ(report["totals"]["compared"], 1);
    EXPECT_EQ(report["totals"]["different"], 0);
    EXPECT_NE(read_file(paths["html"].get<std::string>()).find("<td>EchoString</td>"),
              std::string::npos);
    EXPECT_EQ(operator_.request("DELETE", "/report").status, 405u);

    // The status page as a browser shows it.
    const fs::path chromium = "/usr/bin/chromium";
    if (fs::exists(chromium)) {
        // --dump-dom prints the page as it stands after loading, and standard output goes to
        // dom.html. The profile directory lies in the scratch directory, so no other browser
        // session is touched.
        ChildProcess browser(
            chromium,
            {"--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
             "--disable-dev-shm-usage", "--user-data-dir=" + (dir_.path() / "chromium").string(),
             "--dump-dom", "http://127.0.0.1:" + std::to_string(admin) + "/"},
            dir_.path() / "dom.html", dir_.path() / "chromium.err");
        ASSERT_EQ(browser.wait_exit(90s), 0) << read_file(dir_.path() / "chromium.err");
        const std::string dom = read_file(dir_.path() / "dom.html");
        // The search for the cell starts at the table, so the method name elsewhere on the page
        // does not count.
        const auto table = dom.find("id=\"methods\"");
        ASSERT_NE(table, std::string::npos) << dom;
        EXPECT_NE(dom.find("<td>EchoString</td>", table), std::string::npos) << dom;
    } else if (under_ci()) {
        ADD_FAILURE() << "chromium is missing (scripts/deps.sh installs it)";
    }

    // The report made by POST is removed, so that a file found after the exit must come from the
    // exit itself.
    fs::remove(reports / "compare-report.json");
    proxy.signal(SIGTERM);
    EXPECT_EQ(proxy.wait_exit(kPatience), 0) << read_file(err);
    EXPECT_TRUE(fs::exists(reports / "compare-report.json")) << read_file(err);
    // Nothing of the traffic in the log.
    EXPECT_EQ(read_file(err).find("abc"), std::string::npos) << read_file(err);
}

// A missing option ends the program with status 2, apart from the 0 of an orderly stop, and
// standard error names the option.
TEST_F(CompareProgram, RefusesAnIncompleteCommandLine) {
    const fs::path err = dir_.path() / "err";
    ChildProcess p(bin_dir() / "quorvi-compare", {"--primary", "http://127.0.0.1:1", "--port", "0"},
                   dir_.path() / "out", err);
    EXPECT_EQ(p.wait_exit(kPatience), 2);
    EXPECT_NE(read_file(err).find("--candidate is missing"), std::string::npos) << read_file(err);
}

}  // namespace
}  // namespace quorvi::test
