// Sessions on several servers behind HAProxy (scripts/cluster.sh --check starts them): each
// session's calls reach the server that opened it, whichever way the client names the session,
// and when that server dies the session's next call is answered "Session has expired" by
// another server, a call that was running there is not run again elsewhere, and the client
// goes on in a new session.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "http_client.h"
#include "test_env.h"
#include "wait.h"

namespace quorvi::test {
namespace {

constexpr const char* kExpiredBody =
    "{\"SessionExpired\":\"The specified session has expired due to inactivity or was an "
    "invalid Session ID\"}";

std::vector<int> numbers_of(const char* variable) {
    std::vector<int> out;
    const char* text = std::getenv(variable);
    if (text == nullptr) return out;
    std::istringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) out.push_back(std::stoi(item));
    return out;
}

struct Cluster {
    unsigned short public_port = 0;
    std::vector<unsigned short> server_ports;
    std::vector<int> server_pids;
};

Cluster cluster() {
    Cluster c;
    const auto publics = numbers_of("QUORVI_CLUSTER_PORT");
    if (!publics.empty()) c.public_port = static_cast<unsigned short>(publics[0]);
    for (int p : numbers_of("QUORVI_CLUSTER_SERVER_PORTS"))
        c.server_ports.push_back(static_cast<unsigned short>(p));
    c.server_pids = numbers_of("QUORVI_CLUSTER_SERVER_PIDS");
    return c;
}

std::string echo_path(const std::string& word) {
    return "/datasnap/rest/TSM/EchoString/" + word;
}

// The index of the one server that knows the session, asked directly; -1 when none does.
// Fails the test when more than one does.
int owner_of(const Cluster& c, const std::string& session) {
    int owner = -1;
    for (std::size_t i = 0; i < c.server_ports.size(); ++i) {
        HttpClient direct(c.server_ports[i]);
        direct.session = session;
        HttpResponse r;
        try {
            r = direct.request("GET", echo_path("who"));
        } catch (const std::exception&) {
            continue;  // a server that is down knows nothing
        }
        if (r.status == 200) {
            EXPECT_EQ(owner, -1) << "session " << session << " known to two servers";
            owner = static_cast<int>(i);
        } else {
            EXPECT_EQ(r.status, 403u) << r.body;
        }
    }
    return owner;
}

// How many statements holding `marker` the cluster's database runs now, asked with the mariadb
// client as an operator would; -1 when it cannot be asked.
long statements_running(const std::string& marker) {
    const auto& e = TestDbEnv::get();
    ::setenv("MYSQL_PWD", e.password.c_str(), 1);
    const std::string command =
        "mariadb --no-defaults -N -h" + e.host + " -P" + std::to_string(e.port) + " -u" + e.user +
        " -e \"SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE INFO LIKE '%" + marker +
        "%' AND ID <> CONNECTION_ID()\" 2>/dev/null";
    std::string out;
    if (FILE* f = ::popen(command.c_str(), "r")) {
        char buf[64];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
        if (::pclose(f) != 0) return -1;
    }
    try {
        return std::stol(out);
    } catch (const std::exception&) {
        return -1;
    }
}

// A client of the public port with a session opened there.
struct Terminal {
    explicit Terminal(unsigned short port) : client(std::make_unique<HttpClient>(port)) {}
    std::unique_ptr<HttpClient> client;
    int owner = -1;
};

Terminal open_session(const Cluster& c) {
    Terminal t(c.public_port);
    const HttpResponse r = t.client->call(echo_path("open"));
    EXPECT_EQ(r.status, 200u) << r.body;
    EXPECT_FALSE(t.client->session.empty());
    t.owner = owner_of(c, t.client->session);
    return t;
}

class ClusterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        c_ = cluster();
        if (c_.public_port == 0 || c_.server_ports.size() < 2 ||
            c_.server_pids.size() != c_.server_ports.size())
            GTEST_SKIP() << "needs the cluster of scripts/cluster.sh --check";
    }
    Cluster c_;
};

TEST_F(ClusterTest, EverySessionStaysWithTheServerThatOpenedItHoweverItIsNamed) {
    constexpr int kSessions = 30;
    std::set<int> owners;
    for (int s = 0; s < kSessions; ++s) {
        Terminal t = open_session(c_);
        ASSERT_NE(t.owner, -1) << "no server knows session " << t.client->session;
        owners.insert(t.owner);
        const std::string id = t.client->session;
        // Each way a client names its session, each on a connection of its own and on the
        // terminal's kept-alive one, so that no connection carries the session by chance.
        const struct {
            std::string target;
            std::map<std::string, std::string> headers;
        } named[] = {
            {echo_path("p"), {{"Pragma", "dssession=" + id}}},
            {echo_path("p2"), {{"Pragma", "no-cache, dssession=" + id}}},
            {echo_path("s") + "?sid=" + id, {}},
            {echo_path("S") + "?SESSIONID=" + id, {}},
        };
        for (int round = 0; round < 2; ++round) {
            for (const auto& n : named) {
                HttpClient fresh(c_.public_port);
                for (HttpClient* client : {&fresh, t.client.get()}) {
                    const std::string kept = client->session;
                    client->session.clear();
                    const HttpResponse r = client->request("GET", n.target, "", n.headers);
                    client->session = kept;
                    EXPECT_EQ(r.status, 200u) << n.target << ": " << r.body;
                    EXPECT_EQ(r.session(), id) << n.target;
                }
            }
        }
    }
    // New sessions are spread: every server opened some.
    EXPECT_EQ(owners.size(), c_.server_ports.size());
}

// A reload of HAProxy (a new process taking over from the old) keeps every session with its
// server: the script runs the first half, reloads, then the second, which reads what the first
// wrote to QUORVI_CLUSTER_RELOAD_FILE.
TEST_F(ClusterTest, BeforeAReloadSessionsAreOpened) {
    const char* file = std::getenv("QUORVI_CLUSTER_RELOAD_FILE");
    if (file == nullptr) GTEST_SKIP() << "run by scripts/cluster.sh around a reload";
    std::ofstream out(file);
    std::set<int> owners;
    for (int s = 0; s < 12; ++s) {
        Terminal t = open_session(c_);
        ASSERT_NE(t.owner, -1);
        owners.insert(t.owner);
        out << t.client->session << ' ' << t.owner << '\n';
    }
    EXPECT_EQ(owners.size(), c_.server_ports.size());
}

TEST_F(ClusterTest, AfterAReloadSessionsReachTheirServers) {
    const char* file = std::getenv("QUORVI_CLUSTER_RELOAD_FILE");
    if (file == nullptr) GTEST_SKIP() << "run by scripts/cluster.sh around a reload";
    std::ifstream in(file);
    std::vector<std::pair<std::string, int>> sessions;
    std::string id;
    int owner = -1;
    while (in >> id >> owner) sessions.emplace_back(id, owner);
    ASSERT_EQ(sessions.size(), 12u);
    // Backwards, so that the balancer's own rotation cannot send them right by chance.
    for (auto it = sessions.rbegin(); it != sessions.rend(); ++it) {
        HttpClient c(c_.public_port);
        c.session = it->first;
        const HttpResponse r = c.request("GET", echo_path("reloaded"));
        EXPECT_EQ(r.status, 200u) << it->first << " of server " << it->second << ": " << r.body;
    }
}

// The status line and the header names, as written, of a raw answer; values are left out
// (session ids differ), and so is the order.
std::multiset<std::string> head_shape(const std::string& raw) {
    std::multiset<std::string> out;
    std::istringstream in(raw.substr(0, raw.find("\r\n\r\n")));
    std::string line;
    bool first = true;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out.insert(first ? line : line.substr(0, line.find(':')));
        first = false;
    }
    return out;
}

TEST_F(ClusterTest, AnswersReachClientsWithTheServersOwnHeaderNamesAndReasons) {
    const std::string requests[] = {
        "GET /datasnap/rest/TSM/EchoString/a HTTP/1.1\r\nHost: x\r\n",
        "GET /datasnap/rest/TSM/EchoString/a HTTP/1.1\r\nHost: x\r\nPragma: dssession=1.2.3\r\n",
        "GET /datasnap/rest/TSM/NoSuchMethod HTTP/1.1\r\nHost: x\r\n",
    };
    for (const auto& r : requests) {
        const std::string bytes = r + "Connection: close\r\n\r\n";
        EXPECT_EQ(head_shape(raw_exchange(c_.public_port, bytes)),
                  head_shape(raw_exchange(c_.server_ports[0], bytes)))
            << r;
    }
}

TEST_F(ClusterTest, ADeadServersSessionsExpireElsewhereAndStartAgain) {
    const int victim = 1;
    std::vector<Terminal> terminals;
    int on_victim = 0;
    while ((on_victim < 4 || terminals.size() < 24) && terminals.size() < 200) {
        terminals.push_back(open_session(c_));
        ASSERT_NE(terminals.back().owner, -1);
        if (terminals.back().owner == victim) ++on_victim;
    }
    ASSERT_GE(on_victim, 4);

    // A call that runs on the victim when it dies must fail, not run again on another server
    // (there it would be answered "Session has expired": the session is the victim's).
    Terminal* busy = nullptr;
    for (auto& t : terminals)
        if (t.owner == victim) busy = &t;
    auto running = std::async(std::launch::async, [&] {
        HttpClient own(c_.public_port);
        own.session = busy->client->session;
        try {
            return own.request(
                "GET", "/datasnap/rest/TSM/GetGenerico/SELECT%20SLEEP(10)%20AS%20CUT_BY_KILL");
        } catch (const std::exception&) {
            return HttpResponse{};  // the connection was closed: failed, not answered
        }
    });
    // The kill lands while the database runs the call's statement.
    ASSERT_TRUE(wait_until([] { return statements_running("CUT_BY_KILL") == 1; }))
        << "the call's statement never ran: " << statements_running("CUT_BY_KILL");
    ASSERT_EQ(::kill(c_.server_pids[victim], SIGKILL), 0);
    ASSERT_TRUE(wait_until([&] {
        try {
            HttpClient probe(c_.server_ports[victim]);
            probe.request("GET", "/");
            return false;
        } catch (const std::exception&) {
            return true;
        }
    })) << "the killed server's port still answers";
    const HttpResponse cut = running.get();
    EXPECT_TRUE(cut.status == 0 || cut.status >= 500)
        << "a call cut by the server's death was answered " << cut.status << ": " << cut.body;

    // At once, before the health checks see the server down: the balancer's connection fails
    // and it sends the call to a live server instead.
    for (auto& t : terminals) {
        const std::string id = t.client->session;
        const HttpResponse r = t.client->call(echo_path("after"));
        if (t.owner == victim) {
            EXPECT_EQ(r.status, 403u) << id << ": " << r.body;
            EXPECT_EQ(r.reason, "Session has expired");
            EXPECT_EQ(r.body, kExpiredBody);
            // As the suite's clients do: forget the session and call again in a new one.
            t.client->session.clear();
            const HttpResponse again = t.client->call(echo_path("again"));
            EXPECT_EQ(again.status, 200u) << again.body;
            EXPECT_NE(t.client->session, id);
            const int owner = owner_of(c_, t.client->session);
            EXPECT_NE(owner, -1);
            EXPECT_NE(owner, victim);
        } else {
            EXPECT_EQ(r.status, 200u) << id << ": " << r.body;
            EXPECT_EQ(t.client->session, id);
        }
    }
}

}  // namespace
}  // namespace quorvi::test
