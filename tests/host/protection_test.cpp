// Protection of the public port, each off by default: TLS, Basic authentication, client
// networks, and GetGenerico limited to queries in a read-only transaction. The built server,
// real HTTP, a real database; each refusal its status and one log line, never a password.
#include <gtest/gtest.h>

#include <signal.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "certificates.h"
#include "http_client.h"
#include "process.h"
#include "server_log.h"
#include "test_env.h"

namespace quorvi {
namespace {

namespace fs = std::filesystem;
namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using namespace std::chrono_literals;
using test::ServerProcess;

// Checks who may reach the server and what they may run, by sending requests over real sockets and
// comparing the answer with the log. Each test writes its settings into the scratch directory
// before starting ServerProcess there, and sends requests once the server listens. Refusals are
// counted as they happen, and wait_for_log holds the test until the log has caught up with that
// count. Tests that change settings on a running server rewrite the file, send SIGHUP and wait for
// the log line before the next request, which could otherwise meet the old settings. The
// GetGenerico tests add a database of their own and look at it through a separate client, so they
// see what was really committed.
const std::string kEcho = "/datasnap/rest/TSM/EchoString/ola/";
const std::string kEchoAnswer = R"({"result":["ola"]})";

using test::count;
using test::wait_for_log;

// Returns void because ASSERT_EQ needs that. A failing command ends only this function: the
// calling test is marked failed but carries on.
void run(const std::string& command) {
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// Standard base64 with padding, used to build Basic credentials. Three bytes become four
// characters, and a tail of one or two bytes is filled up with '='. "Man" gives "TWFu", "ab" gives
// "YWI=", "a" gives "YQ==", and an empty string gives an empty string.
std::string base64(const std::string& in) {
    static const char* kAlphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // Goes through unsigned char because a plain char may be negative for bytes above 127, and its
    // sign bits would then spill over the neighbouring bytes in v.
    const auto byte = [&](std::size_t at) { return unsigned{static_cast<unsigned char>(in[at])}; };
    std::string out;
    std::size_t i = 0;
    // Written as i + 2 < size and not i < size - 2, since size is unsigned and the subtraction
    // would wrap around for inputs shorter than two bytes.
    for (; i + 2 < in.size(); i += 3) {
        const unsigned v = (byte(i) << 16) | (byte(i + 1) << 8) | byte(i + 2);
        for (int s : {18, 12, 6, 0}) out += kAlphabet[(v >> s) & 63];
    }
    // One byte left: its 8 bits fill one character and the top of a second. For 'a', 97, the two
    // indexes are 24 and 16, which gives "YQ" before the padding.
    if (i + 1 == in.size()) {
        const unsigned v = byte(i) << 16;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += "==";
    } else if (i + 2 == in.size()) {
        // Two bytes left: 16 bits spread over three characters, the last one holding 4 bits and
        // two zeros. For "ab" the indexes are 24, 22 and 8.
        const unsigned v = (byte(i) << 16) | (byte(i + 1) << 8);
        for (int s : {18, 12, 6}) out += kAlphabet[(v >> s) & 63];
        out += '=';
    }
    return out;
}

class Protection : public ::testing::Test {
  protected:
    test::ScratchDir scratch_;
    // Has to stay below scratch_: members are initialised in the order they are declared, and this
    // one is bound by calling scratch_.path().
    const fs::path& dir_ = scratch_.path();
};

// ---- TLS -----------------------------------------------------------------------------------

struct TlsAnswer {
    // Kept apart from error because a failure to read the answer also fills error, while the
    // handshake before it had succeeded. In that case status stays 0.
    bool handshake_ok = false;
    std::string error;
    unsigned status = 0;
    std::string body;
};

// One GET over TLS, verifying the server against `ca_file` for the name localhost.
TlsAnswer tls_get(unsigned short port, const fs::path& ca_file, const std::string& target) {
    TlsAnswer a;
    net::io_context ioc;
    net::ssl::context ctx(net::ssl::context::tls_client);
    ctx.load_verify_file(ca_file.string());
    ctx.set_verify_mode(net::ssl::verify_peer);
    beast::ssl_stream<beast::tcp_stream> stream(ioc, ctx);
    // Checking the chain alone would accept any certificate the authority signed, whatever host it
    // names. This callback also requires the certificate to be for localhost, although the
    // connection goes to 127.0.0.1.
    stream.set_verify_callback(net::ssl::host_name_verification("localhost"));
    // SSL_set_tlsext_host_name, without the C cast its macro writes.
    SSL_ctrl(stream.native_handle(), SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name,
             const_cast<char*>("localhost"));
    beast::get_lowest_layer(stream).expires_after(10s);
    beast::get_lowest_layer(stream).connect(
        net::ip::tcp::endpoint(net::ip::make_address("127.0.0.1"), port));
    // A refused handshake is a result some callers expect, so from here on errors are returned in
    // the answer. The connect above throws instead, because without a connection there is nothing
    // to test.
    beast::error_code ec;
    stream.handshake(net::ssl::stream_base::client, ec);
    if (ec) {
        a.error = ec.message();
        return a;
    }
    a.handshake_ok = true;
    http::request<http::empty_body> req(http::verb::get, target, 11);
    req.set(http::field::host, "localhost");
    http::write(stream, req, ec);
    beast::flat_buffer buffer;
    http::response<http::string_body> res;
    http::read(stream, buffer, res, ec);
    if (ec) {
        a.error = ec.message();
        return a;
    }
    a.status = res.result_int();
    a.body = res.body();
    return a;
}

TEST_F(Protection, TlsServesAClientThatTrustsItsAuthorityAndClosesOnAnythingElse) {
    test::make_test_certificates(dir_);
    const auto port = test::free_port();
    // The certificate and key are given by bare file name; they stand in the same directory as the
    // settings file.
    test::write_server_settings(dir_, std::to_string(port),
                                "[Servidor]\nTlsCertificateFile=server.crt\n"
                                "TlsKeyFile=server.key\n");
    ServerProcess p(dir_);
    ASSERT_TRUE(p.wait_listening()) << p.log();
    EXPECT_NE(p.log().find("(TLS)"), std::string::npos);

    const TlsAnswer good = tls_get(port, dir_ / "ca.crt", kEcho);
    EXPECT_TRUE(good.handshake_ok) << good.error;
    EXPECT_EQ(good.status, 200u);
    EXPECT_EQ(good.body, kEchoAnswer);

    // Plain HTTP gets no HTTP answer at all, only a closed connection, and a log line.
    EXPECT_EQ(test::raw_exchange(port, "GET " + kEcho + " HTTP/1.1\r\nHost: x\r\n\r\n", 5000), "");
    EXPECT_TRUE(wait_for_log(p, "TLS handshake failed", 1)) << p.log();

    // A client that does not trust the server's authority refuses it.
    const TlsAnswer stranger = tls_get(port, dir_ / "other-ca.crt", kEcho);
    // The certificate itself has not changed. Only the authority the client trusts is another one,
    // so the failure comes from the client's own verification and not from the server.
    EXPECT_FALSE(stranger.handshake_ok);

    // And the server carries on.
    EXPECT_EQ(tls_get(port, dir_ / "ca.crt", kEcho).body, kEchoAnswer);
    EXPECT_EQ(p.stop(), 0) << p.log();
}

TEST_F(Protection, ACertificateThatCannotBeLoadedStopsTheStart) {
    test::make_test_certificates(dir_);
    const auto port = test::free_port();
    test::write_server_settings(dir_, std::to_string(port),
                                "[Servidor]\nTlsCertificateFile=server.crt\n"
                                "TlsKeyFile=ca.key\n");  // not the certificate's key
    ServerProcess p(dir_);
    // The process must end by itself with status 1. Carrying on without TLS would leave the port
    // open in plain text while the operator believes it is encrypted.
    EXPECT_EQ(p.wait_exit(test::kPatience), 1);
    EXPECT_NE(p.log().find("TLS key"), std::string::npos) << p.log();
}

// ---- Basic authentication ------------------------------------------------------------------

void add_user(const fs::path& file, const std::string& user, const std::string& password) {
    // The password goes to quorvi-call on standard input, not among its arguments. It stands
    // between single quotes in the shell command, so it must not contain one itself; a '!' is fine
    // there. The exit status of a pipeline is that of its last command, so run checks quorvi-call
    // and not printf. Calling this again for the same user replaces the password, which the reload
    // step below relies on.
    run("printf '%s\\n' '" + password + "' | " + (test::bin_dir() / "quorvi-call").string() +
        " passwd " + file.string() + " " + user + " 2>/dev/null");
}

TEST_F(Protection, BasicAuthenticationLetsInOnlyAKnownUserWithTheRightPassword) {
    const std::string password = "s3nha-Correta!";
    add_user(dir_ / "users", "caixa1", password);
    add_user(dir_ / "users", "gerente", "outra-senha-9");
    const auto mode = fs::status(dir_ / "users").permissions();
    // Looks only at the bits for others, so the file may be open to its group but not to everybody
    // on the machine.
    EXPECT_EQ(mode & fs::perms::others_all, fs::perms::none);
    const std::string file = test::read_file(dir_ / "users");
    EXPECT_EQ(file.find(password), std::string::npos);
    // The user's line holds an Argon2id hash in its usual text form, so the password can be
    // checked but not read back.
    EXPECT_NE(file.find("caixa1:$argon2id$"), std::string::npos);

    const auto port = test::free_port();
    test::write_server_settings(dir_, std::to_string(port), "[Servidor]\nUsersFile=users\n");
    ServerProcess p(dir_);
    ASSERT_TRUE(p.wait_listening()) << p.log();

    struct Case {
        const char* what;
        std::string authorization;  // empty: none sent
        unsigned status;
        const char* logged;  // the reason in the log line, or null for none
    };
    const Case cases[] = {
        {"no credentials", "", 401, "no credentials"},
        {"right", "Basic " + base64("caixa1:" + password), 200, nullptr},
        {"right again, remembered", "Basic " + base64("caixa1:" + password), 200, nullptr},
        {"scheme in other letters", "basic " + base64("caixa1:" + password), 200, nullptr},
        {"wrong password", "Basic " + base64("caixa1:" + password + "x"), 401,
         "wrong password for user 'caixa1'"},
        {"another user's password", "Basic " + base64("gerente:" + password), 401,
         "wrong password for user 'gerente'"},
        {"unknown user", "Basic " + base64("ninguem:" + password), 401, "unknown user 'ninguem'"},
        {"empty password", "Basic " + base64("caixa1:"), 401, "wrong password"},
        {"not base64", "Basic ***", 401, "malformed credentials"},
        {"no colon", "Basic " + base64("caixa1"), 401, "malformed credentials"},
        {"other scheme", "Bearer " + base64("caixa1:" + password), 401, "malformed credentials"},
    };
    // Refusals so far on this server. It is raised just before each wait, so the first refused
    // case waits for one line, the next for two, and a line left by an earlier case cannot satisfy
    // the wait.
    std::size_t refusals = 0;
    test::HttpClient client(port);  // one kept-alive connection through refusals
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::map<std::string, std::string> headers;
        if (!c.authorization.empty()) headers["Authorization"] = c.authorization;
        const auto r = client.request("GET", kEcho, "", headers);
        EXPECT_EQ(r.status, c.status);
        // Accepted cases must leave the loop body here: their logged is null, and appending a null
        // pointer to a std::string below is undefined behaviour.
        if (c.status == 200) {
            EXPECT_EQ(r.body, kEchoAnswer);
            continue;
        }
        EXPECT_EQ(r.header("www-authenticate"), R"(Basic realm="quorvi", charset="UTF-8")");
        EXPECT_EQ(r.body, R"({"error":"Authentication required"})");
        ASSERT_TRUE(wait_for_log(p, "refused 127.0.0.1: ", ++refusals)) << p.log();
        EXPECT_NE(p.log().find(std::string("refused 127.0.0.1: ") + c.logged), std::string::npos)
            << p.log();
    }
    // Decided on the headers: a client that announces a large body and sends none is refused
    // all the same (never told to continue), and the connection closes, its body unread.
    for (const std::string expect : {"", "Expect: 100-continue\r\n"}) {
        SCOPED_TRACE(expect);
        const std::string out = test::raw_exchange(
            port, "POST /datasnap/rest/TSM/%22EchoString%22/ HTTP/1.1\r\nHost: x\r\n" + expect +
                      "Content-Length: 1000000\r\n\r\n");
        EXPECT_TRUE(out.starts_with("HTTP/1.1 401")) << out;
        // The announced body was never read, so on a connection kept open its bytes would be taken
        // for the start of the next request.
        EXPECT_NE(out.find("\r\nConnection: close\r\n"), std::string::npos) << out;
        ASSERT_TRUE(wait_for_log(p, "refused 127.0.0.1: ", ++refusals)) << p.log();
    }
    // A body behind accepted credentials is read as before, also when their check runs on a
    // worker (a pair not seen yet).
    const auto posted =
        client.request("POST", "/datasnap/rest/TSM/%22EchoString%22/", R"({"_parameters":["ola"]})",
                       {{"Authorization", "Basic " + base64("gerente:outra-senha-9")}});
    EXPECT_EQ(posted.status, 200u);
    EXPECT_EQ(posted.body, kEchoAnswer);

    // One line per refusal, and no password in any of them.
    EXPECT_EQ(count(p.log(), "refused "), refusals) << p.log();
    for (const std::string& secret :
         {password, std::string("outra-senha-9"), base64("caixa1:" + password)}) {
        EXPECT_EQ(p.log().find(secret), std::string::npos) << p.log();
    }

    // A changed password counts after a reload, on the connection already open as well.
    add_user(dir_ / "users", "caixa1", "nova-senha-2");
    p.signal(SIGHUP);
    ASSERT_TRUE(wait_for_log(p, "settings reloaded", 1)) << p.log();
    // These credentials were accepted several times before the reload, so a server that went on
    // trusting its remembered pairs would still answer 200.
    EXPECT_EQ(
        client
            .request("GET", kEcho, "", {{"Authorization", "Basic " + base64("caixa1:" + password)}})
            .status,
        401u);
    EXPECT_EQ(client
                  .request("GET", kEcho, "",
                           {{"Authorization", "Basic " + base64("caixa1:nova-senha-2")}})
                  .status,
              200u);
    EXPECT_EQ(p.log().find("nova-senha-2"), std::string::npos);
    EXPECT_EQ(p.stop(), 0);
}

// ---- Client networks -----------------------------------------------------------------------

TEST_F(Protection, OnlyAllowedNetworksMayCallAndAReloadChangesThem) {
    const auto port = test::free_port();
    auto settings = [&](const std::string& networks) {
        test::write_server_settings(dir_, std::to_string(port),
                                    "[Servidor]\nAllowedNetworks=" + networks + "\n");
    };
    // The same list as the first case, already in place when the server starts; that case
    // therefore needs no reload.
    settings("10.0.0.0/8");
    ServerProcess p(dir_);
    ASSERT_TRUE(p.wait_listening()) << p.log();

    struct Case {
        const char* networks;
        unsigned status;  // for a client on 127.0.0.1
    };
    const Case cases[] = {
        {"10.0.0.0/8", 403},         {"10.0.0.0/8, 127.0.0.0/8", 200},
        {"127.0.0.1", 200},          {"127.0.0.2/32", 403},
        {"126.0.0.0/7", 200},  // 126.0.0.0 to 127.255.255.255
        {"::1, 2001:db8::/32", 403}, {"192.168.0.0/16 ::/0 127.0.0.0/31", 200},
    };
    std::size_t reloads = 0;
    std::size_t refusals = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.networks);
        // Numbers the reloads. The first case finds 0 and sends no signal; the second finds 1,
        // raises it to 2 and waits for 2 - 1 = 1 reload line, and so on.
        if (reloads++ > 0) {
            settings(c.networks);
            p.signal(SIGHUP);
            ASSERT_TRUE(wait_for_log(p, "settings reloaded", reloads - 1)) << p.log();
        }
        // A new connection for each case, because a refused one is closed by the server.
        const auto r = test::HttpClient(port).request("GET", kEcho);
        EXPECT_EQ(r.status, c.status);
        if (c.status == 403) {
            EXPECT_EQ(r.header("connection"), "close");
            ASSERT_TRUE(wait_for_log(p, "refused 127.0.0.1: not in AllowedNetworks", ++refusals))
                << p.log();
            // On the headers, without waiting for the body they announce.
            const std::string out = test::raw_exchange(
                port,
                "POST /datasnap/rest/TSM/%22EchoString%22/ HTTP/1.1\r\nHost: x\r\nContent-Length: "
                "1000000\r\n\r\n");
            EXPECT_TRUE(out.starts_with("HTTP/1.1 403")) << out;
            ASSERT_TRUE(wait_for_log(p, "refused 127.0.0.1: not in AllowedNetworks", ++refusals))
                << p.log();
        } else {
            EXPECT_EQ(r.body, kEchoAnswer);
        }
    }
    EXPECT_EQ(count(p.log(), "refused "), refusals);

    // A list that is not networks is refused at reload, and the last good one stays.
    settings("10.0.0.0/33");
    p.signal(SIGHUP);
    ASSERT_TRUE(wait_for_log(p, "settings not reloaded", 1)) << p.log();
    EXPECT_NE(p.log().find("'10.0.0.0/33' is not a network"), std::string::npos);
    EXPECT_EQ(test::HttpClient(port).request("GET", kEcho).status, 200u);
    EXPECT_EQ(p.stop(), 0);
}

// ---- GetGenerico limited to reading --------------------------------------------------------

// Its own database, reached with the mariadb client as an administrator would.
class ReadOnlyGenerico : public Protection {
  protected:
    void SetUp() override {
        const auto& e = test::TestDbEnv::get();
        database_ = e.database + "_generico";
        ::setenv("MYSQL_PWD", e.password.c_str(), 1);
        // Ends in a space so that sql can append the database name. -N leaves out the column
        // names, so the output is the data alone, and the password reaches the client through
        // MYSQL_PWD rather than the command line.
        client_ = "mariadb --no-defaults -N -h" + e.host + " -P" + std::to_string(e.port) + " -u" +
                  e.user + " ";
        // Dropped first as well, because a run that was cut short before TearDown leaves the
        // database behind and CREATE would then fail.
        sql("", "DROP DATABASE IF EXISTS " + database_ + "; CREATE DATABASE " + database_);
        // A query whose function writes: only the transaction can stop that one.
        sql(database_,
            "CREATE TABLE regiao (CODREG INT PRIMARY KEY, NOMREG VARCHAR(40));"
            "INSERT INTO regiao VALUES (1, 'Norte'), (2, 'Sul');"
            "\nDELIMITER //\n"
            "CREATE FUNCTION grava() RETURNS INT MODIFIES SQL DATA "
            "BEGIN INSERT INTO regiao VALUES (99, 'gravado'); RETURN 1; END//");
        std::ofstream(dir_ / "FDConnectionDefs.ini")
            << test::test_db_definitions({.database = database_, .with_password = false});
        // The definitions file above is written without the password, so the server needs this
        // variable to log in.
        env_ = {{"QUORVI_DB_PASSWORD", e.password}};
    }
    void TearDown() override { sql("", "DROP DATABASE IF EXISTS " + database_); }

    // Runs statements through the command line client and returns what it prints. An empty
    // database name selects none, as needed while the database does not exist yet. Passing the
    // statements in a file spares them from shell quoting and lets DELIMITER work, which is a
    // command of the client and not SQL.
    std::string sql(const std::string& database, const std::string& statements) {
        const fs::path file = dir_ / "statements.sql";
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before the client below opens it.
        std::ofstream(file) << statements << "\n";
        const std::string command = client_ + database + " < " + file.string();
        std::string out;
        if (FILE* f = ::popen(command.c_str(), "r")) {
            char buf[256];
            for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
            // pclose waits for the client and returns its exit status, so a statement that failed
            // is reported here.
            EXPECT_EQ(::pclose(f), 0) << command;
        }
        return out;
    }

    // The keys in one line, whatever order the table returns them in: "1,2" and a newline for the
    // initial rows, "1,2,99" once grava has written.
    std::string rows() {
        return sql(database_, "SELECT GROUP_CONCAT(CODREG ORDER BY CODREG) FROM regiao");
    }

    std::string database_;
    std::string client_;
    test::Environment env_;
};

// Sends the statement as one path segment, so everything but letters, digits and "-_." is
// percent-encoded; a '/' would otherwise split it. "SELECT grava()" becomes
// "SELECT%20grava%28%29". Only the body is returned, as that is where the callers look for either
// a dataset or an error.
std::string generico(unsigned short port, const std::string& statement) {
    std::string target = "/datasnap/rest/TSM/GetGenerico/";
    for (const char ch : statement) {
        // isalnum is undefined for negative values other than EOF, and a negative char would print
        // as more than two hex digits, too many for hex.
        const auto c = static_cast<unsigned char>(ch);
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.') {
            target += static_cast<char>(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            target += hex;
        }
    }
    return test::HttpClient(port).request("GET", target + "/").body;
}

TEST_F(ReadOnlyGenerico, RunsQueriesAndRefusesEveryWriteLeavingTheDataAsItWas) {
    const auto port = test::free_port();
    test::write_server_settings(dir_, std::to_string(port), "[Servidor]\nGetGenericoReadOnly=1\n");
    ServerProcess p(dir_, {"--headless"}, env_);
    ASSERT_TRUE(p.wait_listening()) << p.log();

    struct Case {
        const char* statement;
        bool answered;  // a dataset list rather than an error
    };
    const Case cases[] = {
        {"SELECT * FROM regiao", true},
        {"  /* a comment */ (SELECT NOMREG FROM regiao WHERE CODREG = 1)", true},
        {"-- a comment\nWITH r AS (SELECT * FROM regiao) SELECT COUNT(*) FROM r", true},
        {"DELETE FROM regiao", false},
        {"UPDATE regiao SET NOMREG = 'x'", false},
        {"INSERT INTO regiao VALUES (3, 'Leste')", false},
        {"DROP TABLE regiao", false},  // would commit on its own
        {"/*!50000 DROP TABLE regiao */", false},
        {"CREATE TABLE novo (x INT)", false},
        {"SELECTED", false},
        {"SELECT grava()", false},  // a write inside a query
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        const std::string body = generico(port, c.statement);
        if (c.answered) {
            EXPECT_EQ(body.find("\"error\""), std::string::npos) << body;
            EXPECT_NE(body.find("qryGenerico"), std::string::npos) << body;
        } else {
            EXPECT_NE(body.find("\"error\""), std::string::npos) << body;
        }
        // Read after every case and over another connection, so a write that was answered with an
        // error but still committed is caught at the statement that caused it.
        EXPECT_EQ(rows(), "1,2\n");
    }
    // This text comes from the database and shows that the transaction stopped the write. The
    // statement itself is a plain SELECT and passes as a query.
    EXPECT_NE(generico(port, "SELECT grava()").find("READ ONLY"), std::string::npos);
    EXPECT_EQ(p.stop(), 0);
}

TEST_F(ReadOnlyGenerico, IsOffByDefault) {
    const auto port = test::free_port();
    test::write_server_settings(dir_, std::to_string(port));
    ServerProcess p(dir_, {"--headless"}, env_);
    ASSERT_TRUE(p.wait_listening()) << p.log();
    generico(port, "SELECT grava()");
    // The same call that is refused in read-only mode adds row 99 here, which also proves that
    // grava really writes.
    EXPECT_EQ(rows(), "1,2,99\n");
    EXPECT_EQ(p.stop(), 0);
}

}  // namespace
}  // namespace quorvi
