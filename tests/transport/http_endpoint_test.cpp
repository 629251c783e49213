// The endpoint as clients see it: a real listener on loopback, real HTTP, the dispatcher and
// the session table, with a few methods of the test's own beside the published ones.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "host/controller.h"
#include "http_client.h"
#include "methods/diagnostics/echo.h"
#include "ops/logger.h"
#include "wait.h"

namespace quorvi {
namespace {

using namespace std::chrono_literals;
using test::HttpClient;
using test::raw_exchange;
using test::wait_until;
using transport::ParamType;
using transport::ResultType;

// The exact body of the 403 answer, shared by the tests of an id that was never given out and of
// one from before a stop.
constexpr const char* kExpired =
    R"({"SessionExpired":"The specified session has expired due to inactivity or was an invalid Session ID"})";

// What the test's own methods record and wait on. Calls run at the same time as the test reads the
// counters, hence the atomics. One set_value on `release` lets go of all held calls, and a second
// one on the same probe would throw.
struct Probe {
    std::atomic<int> runs{0};
    std::atomic<int> running{0};
    std::atomic<int> max_running{0};
    // Held calls run until the test lets them go (or, should it never, for kPatience).
    std::promise<void> release;
    // Must stay declared after `release`: members are initialized in order, and the future is
    // taken from the promise.
    std::shared_future<void> released = release.get_future().share();

    // Counts a call in and raises max_running when the new count is higher. A failed exchange
    // reloads `seen`, so the loop ends once another thread has recorded an equal or higher
    // maximum: with now = 2 and seen = 1 it stores 2, but stops if it finds 3 there. The handler
    // has to lower `running` itself when it is done.
    void enter() {
        const int now = ++running;
        int seen = max_running;
        while (now > seen && !max_running.compare_exchange_weak(seen, now)) {
        }
    }
};

// The published echo methods plus some that each bring about one outcome: an exception, a thrown
// non-exception, typed arguments, a timed or held call, no result. The handlers keep a reference
// to `probe`, which must therefore outlive the registry returned.
transport::Registry make_registry(Probe& probe) {
    transport::Registry r;
    methods::register_echo(r);
    r.add({.name = "Fail",
           .params = {},
           .result = ResultType::String,
           .handler = [](transport::Invocation&) -> transport::Result {
               // The accented letters let a test see how an error text outside ASCII is written in
               // the answer.
               throw std::runtime_error("falhou: ação");
           }});
    r.add({.name = "ThrowsNonException",
           .params = {},
           .result = ResultType::String,
           .handler = [](transport::Invocation&) -> transport::Result { throw 42; }});
    r.add({.name = "Typed",
           .params = {{"I", ParamType::Integer},
                      {"D", ParamType::DateTime},
                      {"S", ParamType::String},
                      {"B", ParamType::Boolean}},
           .result = ResultType::String,
           .handler = [&probe](transport::Invocation& c) -> transport::Result {
               // Counted before any argument is read, so a count of zero shows that a refused call
               // never got into the handler.
               ++probe.runs;
               const auto d = c.args.date_time("D");
               // Joins the arguments as the handler sees them, with only the year and hour of the
               // date: 7, 2024-01-02 10:11:12, "a b" and true give 7|2024-10|a b|T. B is asked for
               // null first, so that a missing value can be told from false.
               return std::to_string(c.args.integer("I")) + "|" + std::to_string(d.year) + "-" +
                      std::to_string(d.hour) + "|" + c.args.text("S") + "|" +
                      (c.args.is_null("B")   ? "null"
                       : c.args.boolean("B") ? "T"
                                             : "F");
           }});
    r.add({.name = "Slow",
           .params = {{"Ms", ParamType::Integer}},
           .result = ResultType::Integer,
           .handler = [&probe](transport::Invocation& c) -> transport::Result {
               probe.enter();
               // The sleep lies between the count going up and down, so overlapping calls would
               // show in max_running.
               std::this_thread::sleep_for(std::chrono::milliseconds(c.args.integer("Ms")));
               --probe.running;
               return c.args.integer("Ms");
           }});
    r.add({.name = "Held",
           .params = {},
           .result = ResultType::Integer,
           .handler = [&probe](transport::Invocation&) -> transport::Result {
               probe.enter();
               probe.released.wait_for(test::kPatience);
               --probe.running;
               return 1;
           }});
    r.add({.name = "Nothing",
           .params = {},
           .result = ResultType::None,
           .handler = [](transport::Invocation&) -> transport::Result {
               return transport::NoResult{};
           }});
    return r;
}

// Three dot-separated decimal numbers of up to ten digits each.
bool is_session_id(const std::string& id) {
    int parts = 1, digits = 0;
    for (char c : id) {
        if (c == '.') {
            // Refuses an empty part before a dot, as in "1..2"; an empty last part is caught after
            // the loop.
            if (digits == 0) return false;
            ++parts, digits = 0;
        } else if (std::isdigit(static_cast<unsigned char>(c)) && ++digits <= 10) {
        } else {
            // Reached by a character that is neither digit nor dot, and also by the eleventh digit
            // of a part, because the condition above raises the count before comparing it.
            return false;
        }
    }
    return parts == 3 && digits > 0;
}

// Gives each test a running controller with its own registry and probe. The member order matters:
// the registry is built from probe_, and destruction in reverse order takes the controller down
// before the registry and the probe that its handlers use.
class Endpoint : public ::testing::Test {
  protected:
    void SetUp() override { start(host::ServerSettings{}); }

    // Replaces any controller already there. The stop grace is set to kPatience whatever the
    // caller chose, so that a held call on a slow machine is not cut short by a stop. The port is
    // read back after the start, since "0" names no particular one.
    void start(host::ServerSettings s) {
        controller_.reset();
        s.stop_grace = test::kPatience;
        controller_ = std::make_unique<host::Controller>(registry_, s);
        controller_->start("0");
        port_ = controller_->port();
    }

    Probe probe_;
    transport::Registry registry_ = make_registry(probe_);
    std::unique_ptr<host::Controller> controller_;
    unsigned short port_ = 0;
};

TEST_F(Endpoint, PathsOutsideDatasnapGetTheFixedPage) {
    HttpClient c(port_);
    for (const char* path : {"/", "/index.html", "/a/b?c=d"}) {
        auto r = c.request("GET", path);
        EXPECT_EQ(r.status, 200u);
        EXPECT_EQ(r.header("content-type"), "text/html");
        EXPECT_EQ(r.body,
                  "<html><head><title>DataSnap Server</title></head><body>DataSnap "
                  "Server</body></html>");
        // No session is announced for these paths.
        EXPECT_EQ(r.header("pragma"), "");
    }
}

TEST_F(Endpoint, EchoAndReverseAnswerTheResultArray) {
    HttpClient c(port_);
    // This target lacks the slash at the end that the others have; both forms are accepted.
    auto r = c.call("/datasnap/rest/TSM/EchoString/abc");
    EXPECT_EQ(r.status, 200u);
    EXPECT_EQ(r.header("content-type"), "application/json; charset=UTF-8");
    EXPECT_EQ(r.body, R"({"result":["abc"]})");
    EXPECT_EQ(c.call("/datasnap/rest/TSM/ReverseString//").body, R"({"result":[""]})");
    EXPECT_EQ(c.call("/datasnap/rest/TSM/ReverseString/abc/").body, R"({"result":["cba"]})");
    // Reversed by code point: multi-byte characters stay whole.
    EXPECT_EQ(c.call("/datasnap/rest/TSM/ReverseString/a%C3%A7%F0%9F%98%80/").body,
              R"({"result":["\uD83D\uDE00\u00E7a"]})");
    // The word null as an argument arrives as empty text, not as its four letters.
    EXPECT_EQ(c.call("/datasnap/rest/TSM/EchoString/null/").body, R"({"result":[""]})");
    // A method without a result answers an empty array rather than one holding a null.
    EXPECT_EQ(c.call("/datasnap/rest/TSM/Nothing/").body, R"({"result":[]})");
}

TEST_F(Endpoint, SessionIsCreatedKeptAndAnnouncedInPragma) {
    HttpClient c(port_);
    auto first = c.call("/datasnap/rest/TSM/EchoString/a/");
    const std::string id = first.session();
    ASSERT_FALSE(id.empty());
    // Three decimal numbers, as clients expect, drawn at random.
    EXPECT_TRUE(is_session_id(id)) << id;
    const std::string prefix = "dssession=" + id + ",dssessionexpires=";
    const std::string pragma = first.header("pragma");
    ASSERT_TRUE(pragma.starts_with(prefix)) << pragma;
    const long long left = std::stoll(pragma.substr(prefix.size()));
    // The bounds lie 10000 apart because the time left may already have run down a little when the
    // header is written.
    EXPECT_GT(left, 64790000);
    EXPECT_LE(left, 64800000);
    auto second = c.call("/datasnap/rest/TSM/EchoString/b/");
    EXPECT_EQ(second.session(), id);
    EXPECT_EQ(controller_->sessions().size(), 1u);

    // The id also travels as a query parameter.
    HttpClient q(port_);
    // The client starts without a session, so the query alone names it. The count staying at 1
    // below shows that neither spelling of the parameter led to a second session.
    EXPECT_EQ(q.request("GET", "/datasnap/rest/TSM/EchoString/x/?sid=" + id).session(), id);
    EXPECT_EQ(q.request("GET", "/datasnap/rest/TSM/EchoString/x/?SESSIONID=" + id).session(), id);
    EXPECT_EQ(controller_->sessions().size(), 1u);
}

TEST_F(Endpoint, UnknownSessionIsRefusedWithoutRunningAnything) {
    HttpClient c(port_);
    c.session = "1.2.3";
    // Typed is the method that counts its runs, so the zero below shows that it was not entered.
    auto r = c.request("GET", "/datasnap/rest/TSM/Typed/1/");
    EXPECT_EQ(r.status, 403u);
    EXPECT_EQ(r.reason, "Session has expired");
    EXPECT_EQ(r.body, kExpired);
    EXPECT_EQ(probe_.runs, 0);
    // A refused id brings no session into being, neither under that id nor under a new one.
    EXPECT_EQ(controller_->sessions().size(), 0u);
}

TEST_F(Endpoint, ErrorsAnswer500AndTheSessionGoesOn) {
    HttpClient c(port_);
    auto r = c.call("/datasnap/rest/TSM/Fail/");
    EXPECT_EQ(r.status, 500u);
    EXPECT_EQ(r.body, R"({"error":"falhou: a\u00E7\u00E3o"})");
    EXPECT_FALSE(r.session().empty());
    auto next = c.call("/datasnap/rest/TSM/EchoString/ok/");
    EXPECT_EQ(next.status, 200u);
    // The failed call had already opened a session, and the error does not end it.
    EXPECT_EQ(next.session(), r.session());
}

TEST_F(Endpoint, AnUnknownExceptionAnswers500AndIsLoggedAsAnError) {
    // Capturing has to begin before the call, so that what is logged while it is served is kept.
    testing::internal::CaptureStderr();
    HttpClient c(port_);
    auto r = c.call("/datasnap/rest/TSM/ThrowsNonException/");
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(r.status, 500u);
    EXPECT_EQ(r.body, R"({"error":"Internal server error"})");
    const std::string line =
        "internal error: a call of ThrowsNonException raised an unknown exception\n";
    // The level is written differently in each log style: the journal takes the prefix <3>, its
    // priority for errors, right before the message, and the other style the word itself.
    const std::string level = ops::log_style() == ops::LogStyle::Journal ? "<3>" : " error ";
    EXPECT_NE(log.find(level + line), std::string::npos) << log;
}

TEST_F(Endpoint, CallsThatCannotBindFailBeforeTheMethodRuns) {
    struct Case {
        std::string verb, target, body, error;
    };
    // Each target breaks one rule of binding. Method names are case-sensitive; an unquoted name in
    // a POST is looked up with "update" in front, while a quoted one is taken as it stands; 30
    // February has the form of a date but does not exist. The 100 nested arrays are well-formed
    // JSON and are refused for their depth. The byte %FF cannot occur in UTF-8.
    const Case cases[] = {
        {"GET", "/datasnap/rest/TSM/NoSuch/", "", "Method TSM.NoSuch not found"},
        {"GET", "/datasnap/rest/TSM/echostring/a/", "", "Method TSM.echostring not found"},
        {"POST", "/datasnap/rest/TSM/Typed/1/", "", "Method TSM.updateTyped not found"},
        {"GET", "/datasnap/rest/Other/EchoString/", "", "Class Other not found"},
        {"GET", "/datasnap/rest/TSM/EchoString/a/b/", "",
         "Too many arguments for TSM.EchoString: 1 expected, 2 given"},
        {"GET", "/datasnap/rest/TSM/Typed/abc/", "", "'abc' is not a valid Integer value"},
        {"GET", "/datasnap/rest/TSM/Typed/1/2024-02-30/", "",
         "'2024-02-30' is not a valid TDateTime value"},
        {"POST", "/datasnap/rest/TSM/%22Typed%22/1/", "{not json",
         "Message content is not a valid JSON value."},
        {"POST", "/datasnap/rest/TSM/%22Typed%22/1/", std::string(100, '[') + std::string(100, ']'),
         "Message content is not a valid JSON value."},
        {"POST", "/datasnap/rest/TSM/%22Typed%22/", R"({"_parameters":["x"]})",
         "'x' is not a valid Integer value"},
        {"GET", "/datasnap/rest/TSM/EchoString/%FF/", "", "an argument is not valid UTF-8 text"},
    };
    HttpClient c(port_);
    for (const auto& k : cases) {
        SCOPED_TRACE(k.verb + " " + k.target);
        auto r = c.request(k.verb, k.target, k.body);
        EXPECT_EQ(r.status, 500u);
        EXPECT_EQ(r.body, "{\"error\":\"" + k.error + "\"}");
        // A call that fails to bind still announces a session.
        EXPECT_FALSE(r.session().empty());
    }
    // Only Typed counts its runs, so this speaks for the cases that name it: none got past its
    // arguments.
    EXPECT_EQ(probe_.runs, 0);
}

TEST_F(Endpoint, ArgumentsComeFromPathThenBody) {
    HttpClient c(port_);
    struct Case {
        std::string verb, target, body, result;
        // Left out by the cases that expect 200; the PUT gives 201.
        unsigned status = 200;
    };
    const Case cases[] = {
        {"GET", "/datasnap/rest/TSM/Typed/7/2024-01-02+10:11:12/a+b/TRUE/", "",
         R"("7|2024-10|a b|T")"},
        {"GET", "/datasnap/rest/TSM/Typed/7/", "", R"("7|1899-0||null")"},
        {"POST", "/datasnap/rest/TSM/%22Typed%22/", R"({"_parameters":[3,"2020-05-06","s",false]})",
         R"("3|2020-0|s|F")"},
        {"POST", "/datasnap/rest/TSM/%22Typed%22/1/2020-01-01/", R"("whole body")",
         R"("1|2020-0|whole body|null")"},
        {"PUT", "/datasnap/rest/TSM/'Typed'/1/", R"({"_parameters":["2021-03-04 05:06:07"]})",
         R"("1|2021-5||null")", 201},
        {"POST", "/datasnap/rest/TSM/%22Typed%22/1/2020-01-01/", R"({"_parameters":[null,true]})",
         R"("1|2020-0||T")"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.verb + " " + k.target);
        auto r = c.request(k.verb, k.target, k.body);
        EXPECT_EQ(r.status, k.status);
        EXPECT_EQ(r.body, "{\"result\":[" + k.result + "]}");
    }
}

TEST_F(Endpoint, OtherVerbsAnswer501) {
    HttpClient c(port_);
    // The method exists and the path is well formed, so the verb alone causes the refusal.
    auto r = c.request("PATCH", "/datasnap/rest/TSM/EchoString/a/");
    EXPECT_EQ(r.status, 501u);
    EXPECT_EQ(
        r.body,
        R"({"error":"Command PATCH in request is not supported. Accepted commands are: GET, POST, PUT and DELETE"})");
}

TEST_F(Endpoint, CallsOfOneSessionRunOneAfterTheOther) {
    HttpClient first(port_);
    const std::string id = first.call("/datasnap/rest/TSM/EchoString/a/").session();
    // Each call has a client of its own, so the two share nothing but the session id. Over a
    // single connection they would follow one another anyway.
    auto slow = [&] {
        HttpClient c(port_);
        c.session = id;
        return c.request("GET", "/datasnap/rest/TSM/Slow/300/").status;
    };
    auto a = std::async(std::launch::async, slow);
    auto b = std::async(std::launch::async, slow);
    EXPECT_EQ(a.get(), 200u);
    EXPECT_EQ(b.get(), 200u);
    // Had the calls overlapped, the second would have entered during the sleep of the first and
    // raised this to 2. It must be checked before the held calls below, which do raise it.
    EXPECT_EQ(probe_.max_running, 1);

    // Different sessions do not wait for each other: both calls are held at once.
    auto other = [&] {
        return HttpClient(port_).request("GET", "/datasnap/rest/TSM/Held/").status;
    };
    auto c1 = std::async(std::launch::async, other);
    auto c2 = std::async(std::launch::async, other);
    // Neither call can finish before the release, so the count of 2 stays until it is seen. The
    // check does not end the test on failure, because the calls must be released either way.
    EXPECT_TRUE(wait_until([&] { return probe_.running == 2; }))
        << probe_.running << " of the two calls running";
    // Has to come before the futures are awaited, or both calls would wait out kPatience.
    probe_.release.set_value();
    EXPECT_EQ(c1.get(), 200u);
    EXPECT_EQ(c2.get(), 200u);
}

TEST_F(Endpoint, StopEndsSessionsAndStartServesNewOnes) {
    HttpClient c(port_);
    const std::string id = c.call("/datasnap/rest/TSM/EchoString/a/").session();
    controller_->stop();
    EXPECT_FALSE(controller_->running());
    // Nothing listens on the port any more, so the client throws instead of getting an answer.
    EXPECT_THROW(HttpClient(port_).request("GET", "/"), std::exception);
    // The same port is used again, so port_ stays right and only the sessions differ from before.
    controller_->start(std::to_string(port_));
    HttpClient again(port_);
    again.session = id;
    auto r = again.request("GET", "/datasnap/rest/TSM/EchoString/a/");
    EXPECT_EQ(r.status, 403u);
    EXPECT_EQ(r.body, kExpired);
    // A client that names no session is served, so the refusal above was due to the old id alone.
    EXPECT_EQ(HttpClient(port_).request("GET", "/datasnap/rest/TSM/EchoString/a/").status, 200u);
}

TEST_F(Endpoint, StopLetsRunningCallsAnswer) {
    auto call = std::async(std::launch::async, [&] {
        return HttpClient(port_).request("GET", "/datasnap/rest/TSM/Held/");
    });
    // Waits for the server's own count, so that the stop cannot begin before the call has reached
    // it.
    EXPECT_TRUE(wait_until([&] { return controller_->server().calls_in_progress() == 1; }))
        << "the call did not start";
    // The call goes on only once the stop has begun.
    auto stopped = std::async(std::launch::async, [&] { controller_->stop(); });
    // running() turns false while the call is still held. Releasing it only after that makes sure
    // that the answer is written during the stop and not before it.
    EXPECT_TRUE(wait_until([&] { return !controller_->running(); })) << "the stop did not begin";
    probe_.release.set_value();
    stopped.get();
    const auto r = call.get();
    EXPECT_EQ(r.status, 200u);
    EXPECT_EQ(r.body, R"({"result":[1]})");
    // The stopping server tells the client not to use this connection again.
    EXPECT_EQ(r.header("connection"), "close");
}

TEST_F(Endpoint, BindingAPortInUseFailsAndLeavesTheListenerStopped) {
    // The fixture's controller keeps port_ taken for this second one, which shares its registry.
    host::Controller other(registry_, host::ServerSettings{});
    EXPECT_THROW(other.start(std::to_string(port_)), std::system_error);
    EXPECT_FALSE(other.running());
    // Letters after the digits and a number above 65535 name no port, so these fail as invalid
    // arguments and not as system errors.
    EXPECT_THROW(other.start("80a"), std::invalid_argument);
    EXPECT_THROW(other.start("70000"), std::invalid_argument);
    EXPECT_FALSE(other.running());
}

class ShortSessions : public Endpoint {
  protected:
    // Short enough to wait out; long enough that a call on a busy machine comes well within it.
    static constexpr auto kTimeout = 1500ms;
    // Replaces the fixture's SetUp instead of adding to it, so only the controller with the short
    // timeout is started.
    void SetUp() override {
        host::ServerSettings s;
        s.session_timeout = kTimeout;
        start(s);
    }
};

TEST_F(ShortSessions, ExpireAfterInactivityAndAreRenewedByUse) {
    HttpClient c(port_);
    c.call("/datasnap/rest/TSM/EchoString/a/");
    // Used every fifth of the timeout, the session outlives the timeout.
    for (int i = 0; i < 6; ++i) {
        // Six pauses of 300 ms make 1800 ms, longer than the timeout of 1500 ms, so without
        // renewal the last call would be refused.
        std::this_thread::sleep_for(kTimeout / 5);
        EXPECT_EQ(c.call("/datasnap/rest/TSM/EchoString/a/").status, 200u) << i;
    }
    // 1800 ms without a call, 300 ms more than the timeout.
    std::this_thread::sleep_for(kTimeout + kTimeout / 5);
    auto r = c.request("GET", "/datasnap/rest/TSM/EchoString/a/");
    EXPECT_EQ(r.status, 403u);
    // Expired sessions are swept even when nobody names them again.
    for (int i = 0; i < 5; ++i)
        HttpClient(port_).request("GET", "/datasnap/rest/TSM/EchoString/a/");
    // Each of the five clients above opened a session and then left. No request is sent while
    // waiting, so the table has to empty by itself.
    EXPECT_TRUE(wait_until([&] { return controller_->sessions().size() == 0; }))
        << controller_->sessions().size() << " sessions left";
}

// The endpoint with limits that a test can reach quickly: bodies of 4096 bytes, half a second each
// for headers and body, four connections. The limit on the size of the headers is left at its
// default.
class Limits : public Endpoint {
  protected:
    void SetUp() override {
        host::ServerSettings s;
        s.http.max_body = 4096;
        s.http.header_timeout = 500ms;
        s.http.body_timeout = 500ms;
        s.http.max_connections = 4;
        start(s);
    }
    // Shows at the end of a test that the refused request did no harm beyond its own connection.
    // It opens a new connection, so it needs a free place under the cap of four.
    void expect_server_still_serves() {
        EXPECT_EQ(HttpClient(port_).request("GET", "/datasnap/rest/TSM/EchoString/a/").status,
                  200u);
    }
};

TEST_F(Limits, OversizedHeadersAnd431) {
    // Here the request line alone exceeds the 8192 bytes allowed; in the next request the line is
    // short and a single header of 8200 letters does it.
    const std::string req = "GET /" + std::string(9000, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n";
    EXPECT_TRUE(raw_exchange(port_, req).starts_with("HTTP/1.1 431"));
    const std::string many =
        "GET / HTTP/1.1\r\nHost: x\r\nX-A: " + std::string(8200, 'b') + "\r\n\r\n";
    EXPECT_TRUE(raw_exchange(port_, many).starts_with("HTTP/1.1 431"));
    expect_server_still_serves();
}

TEST_F(Limits, OversizedBodiesGet413) {
    HttpClient c(port_);
    auto r = c.request("POST", "/datasnap/rest/TSM/%22EchoString%22/", std::string(5000, 'x'));
    EXPECT_EQ(r.status, 413u);
    // Chunked, so the size is only known while reading.
    const std::string chunk(3000, 'y');
    // Chunk sizes are written in hexadecimal, so 3000 becomes bb8. One chunk stays under the limit
    // of 4096 bytes, and the second brings the body to 6000 and over it.
    char size[16];
    std::snprintf(size, sizeof size, "%zx", chunk.size());
    const std::string chunked =
        "POST /datasnap/rest/TSM/%22EchoString%22/ HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: "
        "chunked\r\n\r\n" +
        std::string(size) + "\r\n" + chunk + "\r\n" + size + "\r\n" + chunk + "\r\n0\r\n\r\n";
    EXPECT_TRUE(raw_exchange(port_, chunked).starts_with("HTTP/1.1 413"));
    expect_server_still_serves();
}

TEST_F(Limits, SlowClientsAreCutOff) {
    // Half a request line, then nothing: answered 408 once the header time is up, not before.
    // At most 20 s: room for a busy machine, and still short of the 30 s default.
    const auto start = std::chrono::steady_clock::now();
    const std::string out = raw_exchange(port_, "GET /datasn");
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(out.starts_with("HTTP/1.1 408")) << out;
    // The clock starts before the connection is opened, so the time measured cannot fall short of
    // the server's own wait.
    EXPECT_GE(took, 500ms);
    EXPECT_LT(took, 20s);
    // A body that never comes.
    const std::string partial =
        "POST /datasnap/rest/TSM/%22EchoString%22/ HTTP/1.1\r\nHost: x\r\nContent-Length: "
        "100\r\n\r\n{";
    // The headers are complete and one of the 100 announced bytes has been sent, so this time it
    // is the body timeout that ends the wait.
    EXPECT_TRUE(raw_exchange(port_, partial).starts_with("HTTP/1.1 408"));
    expect_server_still_serves();
}

// A read error after a HEAD request on the same connection: its answer carries its body all
// the same, unless the request that failed is itself a HEAD.
TEST_F(Limits, AnswersToReadErrorsAfterAHeadRequestKeepTheirBody) {
    struct Case {
        const char* what;
        std::string request;  // sent right behind the HEAD request
        std::string status, body;
    };
    // Reading fails at a different stage in each case: headers over the limit, a body length
    // refused although none of the body follows, a request line that stops midway, and a HEAD
    // request with 2 of its 10 body bytes.
    const Case cases[] = {
        {"headers too large", "GET /" + std::string(9000, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n",
         "431", R"({"error":"Request line and headers larger than 8192 bytes"})"},
        {"body too large",
         "POST /datasnap/rest/TSM/%22EchoString%22/ HTTP/1.1\r\nHost: x\r\nContent-Length: "
         "5000\r\n\r\n",
         "413", R"({"error":"Request body larger than 4096 bytes"})"},
        {"request cut short", "GET /datasn", "408", R"({"error":"Request timed out"})"},
        {"HEAD request cut short", "HEAD / HTTP/1.1\r\nHost: x\r\nContent-Length: 10\r\n\r\nab",
         "408", ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Both requests go out as one text on one connection, so the failing one is read right
        // after the HEAD request.
        const std::string out =
            raw_exchange(port_, "HEAD / HTTP/1.1\r\nHost: x\r\n\r\n" + k.request);
        // The HEAD request's answer: a head alone.
        ASSERT_TRUE(out.starts_with("HTTP/1.1 200")) << out;
        const auto first_end = out.find("\r\n\r\n");
        // Ends the test on failure, because npos + 4 wraps round to 3 and the text below would
        // then be cut at the wrong place.
        ASSERT_NE(first_end, std::string::npos) << out;
        const std::string second = out.substr(first_end + 4);
        ASSERT_TRUE(second.starts_with("HTTP/1.1 " + k.status)) << out;
        const auto head_end = second.find("\r\n\r\n");
        ASSERT_NE(head_end, std::string::npos) << out;
        // Compares everything after the second head, so stray bytes fail the test too; for the
        // failed HEAD request nothing may follow.
        EXPECT_EQ(second.substr(head_end + 4), k.body) << out;
    }
    expect_server_still_serves();
}

TEST_F(Limits, MalformedRequestsGet400) {
    // The first text has no valid request line; the second has one, but a Content-Length that is
    // not a number.
    EXPECT_TRUE(raw_exchange(port_, "NONSENSE\r\n\r\n").starts_with("HTTP/1.1 400"));
    EXPECT_TRUE(raw_exchange(port_, "GET / HTTP/1.1\r\nContent-Length: zz\r\n\r\n")
                    .starts_with("HTTP/1.1 400"));
    expect_server_still_serves();
}

TEST_F(Limits, ConnectionsBeyondTheCapAreRefusedCleanly) {
    std::vector<std::unique_ptr<HttpClient>> held;
    // The clients are kept in `held` so that their connections stay open and fill the cap. An
    // answer to each shows that the server has taken it in before the next one comes.
    for (int i = 0; i < 4; ++i) {
        held.push_back(std::make_unique<HttpClient>(port_));
        EXPECT_EQ(held.back()->request("GET", "/").status, 200u);
    }
    auto refused = HttpClient(port_).request("GET", "/");
    // The fifth connection gets a proper answer instead of just being dropped, so the client can
    // tell the reason.
    EXPECT_EQ(refused.status, 503u);
    EXPECT_EQ(refused.body, R"({"error":"Too many connections; try again later"})");
    // A place freed is given again once the server has seen the connection go.
    held.pop_back();
    unsigned status = 0;
    EXPECT_TRUE(wait_until([&] {
        try {
            // The client is a temporary, so a try that is refused gives up its connection before
            // the next one.
            status = HttpClient(port_).request("GET", "/").status;
        } catch (const std::exception&) {
            // A failed exchange counts as still refused, so the wait goes on instead of the
            // exception ending the test.
            status = 0;
        }
        return status == 200;
    })) << "still refused: "
        << status;
    // The oldest connection still works: neither the refusals nor the freed place disturbed it.
    EXPECT_EQ(held.front()->request("GET", "/").status, 200u);
}

TEST_F(Limits, ExpectContinueIsAnswered) {
    const std::string body = R"({"_parameters":["hi"]})";
    // The body is sent along at once, without waiting for the interim answer that the Expect
    // header asks for.
    const std::string req =
        "POST /datasnap/rest/TSM/%22EchoString%22/ HTTP/1.1\r\nHost: x\r\nExpect: "
        "100-continue\r\nConnection: close\r\nContent-Length: " +
        std::to_string(body.size()) + "\r\n\r\n" + body;
    const std::string out = raw_exchange(port_, req);
    EXPECT_TRUE(out.starts_with("HTTP/1.1 100 Continue")) << out;
    // The final answer follows the interim one in the same text, so it is searched for and not
    // compared from the start.
    EXPECT_NE(out.find(R"({"result":["hi"]})"), std::string::npos) << out;
}

}  // namespace
}  // namespace quorvi
