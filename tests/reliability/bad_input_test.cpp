// Bad input at the HTTP level, against a real server process on a database of its own: every
// case gets a clear error, the server keeps serving, and nothing reaches the database.
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include <nlohmann/json.hpp>

#include "dataset/dataset_list.h"
#include "dataset/zlib_codec.h"
#include "http_client.h"
#include "ledger.h"
#include "module/db/connection.h"
#include "process.h"
#include "sale_lists.h"
#include "test_db.h"
#include "test_env.h"

namespace quorvi::reliability {
namespace {

using namespace std::chrono_literals;
constexpr const char* kTsm = "/datasnap/rest/TSM/";
// 16 MiB, or 16777216 bytes. The server is configured with this limit and the decompression bomb
// is sized from it, so the two stay in step.
constexpr std::size_t kMaxInflated = 16 << 20;

// A header list as a terminal sends it, with its stream changed by `edit`.
std::string header_list_with(const std::function<void(std::string&)>& edit) {
    // Starts from a valid list so that the edit is the only thing wrong with it. The stream is
    // unpacked, edited and packed again, which keeps the base64 and the compression well formed:
    // the server has to unpack the stream to meet the damage.
    const std::string good = test::sale_list(test::SalePart::Header, {test::header_row("BAD", 1)});
    const auto json = nlohmann::json::parse(good);
    const auto list = dataset::read_dataset_list(json);
    std::string raw = dataset::unpack(list.items.at(0).base64_text, {});
    edit(raw);
    const std::string packed = dataset::pack(raw);
    std::string out;
    dataset::append_dataset_list(out, dataset::ListKind::DataSets, dataset::JsonLayout::Berlin,
                                 {{"memAuxiliar", packed}});
    return out;
}

// The list goes in unquoted, as a JSON value and not as a string, and becomes the only parameter.
std::string recording_body(const std::string& list) {
    return R"({"_parameters":[)" + list + "]}";
}

// One request and the answer expected. `target` is appended to kTsm, and `message` need only occur
// somewhere in the answer; an empty one matches any body, leaving the status as the check.
struct Case {
    const char* what;
    std::string verb, target, body;
    unsigned status;
    std::string message;  // in the answer's body
};

class BadInput : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto db = test::test_db_settings();
        sql_ = std::make_unique<db::Connection>(db);
        port_ = test::free_port();
        test::write_server_settings(dir_.path(), std::to_string(port_),
                                    "[Servidor]\nDbPoolWaitSeconds=5\nMaxInflatedBytes=" +
                                        std::to_string(kMaxInflated) + "\n");
        std::ofstream(dir_.path() / "FDConnectionDefs.ini")
            << test::test_db_definitions({.with_password = false});
        server_ = std::make_unique<test::ServerProcess>(
            dir_.path(), std::vector<std::string>{"--headless"},
            test::Environment{{"QUORVI_DB_PASSWORD", db.password}});
        ASSERT_TRUE(server_->wait_listening()) << server_->log();
        // A balance a stock write would change.
        sql_->execute(
            "INSERT INTO estoque (ID_PRODUTO, ID_CODFIL, ID_CODLOC, QNTPRD) VALUES (1, 1, 1, 5) "
            "ON DUPLICATE KEY UPDATE QNTPRD = 5");
    }

    void TearDown() override {
        // The pointer is still null when SetUp threw before the server was created. Otherwise the
        // server must also exit with status 0, so a crash or an unclean stop fails the test even
        // when each answer was right.
        if (server_) {
            EXPECT_EQ(server_->stop(), 0) << server_->log();
        }
    }

    // Rows of every table, and the one balance: what any write would change.
    std::map<std::string, std::string> snapshot() {
        std::map<std::string, std::string> out;
        // Tables are listed at run time, so a new one in the schema is covered without a change
        // here; views are left out.
        const auto tables = sql_->fetch_all(
            "SELECT TABLE_NAME FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() "
            "AND TABLE_TYPE = 'BASE TABLE'");
        for (const auto& t : tables.rows) {
            const std::string name = t[0].text_or_empty();
            // A count shows inserted and deleted rows but not an UPDATE, which is why the stock
            // balance is read as well.
            out[name] = sql_->scalar("SELECT COUNT(*) FROM `" + name + "`").to_string();
        }
        out["balance"] =
            sql_->scalar("SELECT QNTPRD FROM estoque WHERE ID_PRODUTO = 1").to_string();
        return out;
    }

    void expect_serving() {
        // A new client, so the check does not depend on a connection that the refused request may
        // have left closed.
        test::HttpClient c(port_);
        const auto r = c.request("GET", std::string(kTsm) + "EchoString/still");
        EXPECT_EQ(r.status, 200u);
        EXPECT_EQ(r.body, R"({"result":["still"]})");
    }

    test::ScratchDir dir_;
    std::unique_ptr<db::Connection> sql_;
    unsigned short port_ = 0;
    std::unique_ptr<test::ServerProcess> server_;
};

TEST_F(BadInput, EachCaseIsRefusedClearlyAndWritesNothing) {
    const std::string nested(100000, '[');
    const std::vector<Case> cases = {
        {"invalid UTF-8 in a path argument", "GET", "EchoString/%C3%28", "", 500,
         "not valid UTF-8"},
        {"invalid UTF-8 in a JSON body", "POST", "%22GetGravaVendasCabecalho%22/",
         "{\"_parameters\":[\"\xC3\x28\"]}", 500, "not a valid JSON value"},
        {"Integer beyond its type", "GET", "GetAtualizaEst/99999999999/1/1/5", "", 500,
         "not a valid Integer"},
        {"Int64 beyond its type", "GET", "VerificaGravacaoVenda/A/B/99999999999999999999", "", 500,
         "not a valid Int64"},
        {"Currency beyond its type", "GET", "GetAtualizaEst/1/1/1/9999999999999999", "", 500,
         "not a valid Currency"},
        {"a day the month does not have", "GET",
         "CalcularJuros/2023-02-30/2023-03-01/2023-03-01/A/B/1/1/1/0/1/1", "", 500,
         "not a valid TDateTime"},
        {"month 13", "GET", "GetSomaAnt/2023-13-01", "", 500, "not a valid TDateTime"},
        {"year 0", "GET", "GetSomaAnt/0000-01-01", "", 500, "not a valid TDateTime"},
        {"NaN for a Double", "GET", "GetLimiteConveniado/1/1/NaN/1", "", 500, "not a valid Double"},
        {"infinity for a Double", "GET", "GetLimiteConveniado/1/1/inf/1", "", 500,
         "not a valid Double"},
        {"a Double that overflows to infinity", "GET", "GetLimiteConveniado/1/1/1e999/1", "", 500,
         "not a valid Double"},
        {"a Double that overflows in a JSON body", "POST", "%22GetLimiteConveniado%22/",
         R"({"_parameters":[1,1,1e999,1]})", 500, "not a valid JSON value"},
        {"NaN as text for a Double in a JSON body", "POST", "%22GetLimiteConveniado%22/",
         R"({"_parameters":[1,1,"NaN",1]})", 500, "Double"},
        {"a stream shorter than its rows", "POST", "%22GetGravaVendasCabecalho%22/",
         recording_body(header_list_with([](std::string& raw) { raw.resize(raw.size() - 40); })),
         500, "data ends early"},
        {"a stream whose header declares data past its end", "POST",
         "%22GetGravaVendasCabecalho%22/", recording_body(header_list_with([](std::string& raw) {
             for (std::size_t k = 8; k < 12; ++k) raw[k] = '\x7F';
         })),
         500, "lies outside the stream"},
        {"a decompression bomb", "POST", "%22GetGravaVendasCabecalho%22/",
         recording_body(
             header_list_with([](std::string& raw) { raw.append(4 * kMaxInflated, '\0'); })),
         500, "inflates to more than"},
        {"JSON nested 100,000 deep", "POST", "%22GetGravaVendasCabecalho%22/", nested, 500,
         "not a valid JSON value"},
        {"a method name of 100 KB", "GET", std::string(100 << 10, 'A'), "", 431, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto before = snapshot();
        test::HttpClient client(port_);
        const auto r = client.request(c.verb, kTsm + c.target, c.body);
        EXPECT_EQ(r.status, c.status) << r.body.substr(0, 300);
        EXPECT_NE(r.body.find(c.message), std::string::npos) << r.body.substr(0, 300);
        EXPECT_EQ(r.body.find("Registro Atualizado"), std::string::npos);
        expect_serving();
        EXPECT_EQ(snapshot(), before);
        std::cout << c.what << ": " << r.status << " " << r.body.substr(0, 160) << "\n";
    }
}

TEST_F(BadInput, ADeclaredBodyOfTenGigabytesIsRefusedBeforeItIsRead) {
    const auto before = snapshot();
    // Sent as raw text because the header must disagree with what follows: it declares 10 * 2^30
    // bytes and only 16 are sent. A server that waited for the rest would not answer, so a 413
    // shows that the declared length alone decided.
    const std::string answer = test::raw_exchange(
        port_,
        "POST /datasnap/rest/TSM/%22GetGravaVendasCabecalho%22/ HTTP/1.1\r\nHost: x\r\n"
        "Content-Length: 10737418240\r\n\r\n{\"_parameters\":[",
        10000);
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 413")) << answer.substr(0, 200);
    // "HTTP/1.1 " is 9 characters long, so the three from position 9 are the status code.
    std::cout << "a declared body of 10 GB: " << answer.substr(9, 3) << "\n";
    expect_serving();
    EXPECT_EQ(snapshot(), before);
}

}  // namespace
}  // namespace quorvi::reliability
