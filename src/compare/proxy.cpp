/*
 * Relays HTTP between clients and the primary as unchanged bytes, hands a copy of chosen exchanges
 * to the shadow, and serves the report to the operator. Connections are accepted on the first loop
 * and dealt out to the loops in turn; on its loop a Relay reads a request, sends it on, reads the
 * answer, writes it back and starts again. The loops share a State of settings, listeners and
 * atomic counters, held by the proxy and by the connections. start() fills it before a thread
 * runs, and stop() closes the connections before it joins the threads.
 */
#include "compare/proxy.h"

#include <sched.h>

#include <algorithm>
#include <fstream>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "ops/logger.h"
#include "transport/beast.h"
#include "transport/rest_target.h"

namespace quorvi::compare {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

namespace {

class Relay;

// One network thread with the client connections it serves: a connection lives on one thread
// from accept to close, so that its handlers need no strand and the threads share no queue.
struct Loop {
    // Declared before the io_context, so that handlers destroyed with the context still find
    // the list they unlink themselves from.
    std::list<Relay*> relays;
    // The hint of 1 tells Asio that a single thread runs this context.
    net::io_context ioc{1};
    // Keeps run() from returning while the loop has nothing to do; stop() resets it so that the
    // thread can end.
    std::optional<net::executor_work_guard<net::io_context::executor_type>> work;
    net::steady_timer sweep{ioc};
    std::thread thread;
};

}  // namespace

// Shared by the proxy and its connections through a shared_ptr. The report and the shadow are held
// by reference, so the caller must keep both until the proxy has stopped.
struct Proxy::State {
    State(ProxySettings s, Report& r, Shadow& sh, std::function<ProxyFigures()> f)
        : settings(std::move(s)), report(r), shadow(sh), figures(std::move(f)) {}

    ProxySettings settings;
    Report& report;
    Shadow& shadow;
    std::function<ProxyFigures()> figures;

    // Filled by start() before the threads run and not changed afterwards, which is why it is read
    // without a lock.
    std::vector<std::unique_ptr<Loop>> loops;
    std::size_t next_loop = 0;  // the acceptor's thread alone
    std::optional<tcp::acceptor> acceptor;
    std::optional<tcp::acceptor> admin;
    // Resolved once in start(); later connections to the primary use these same endpoints.
    tcp::resolver::results_type primary;
    std::chrono::milliseconds sweep_every{250};
    std::atomic<std::size_t> connections{0};  // the clients'
    std::atomic<std::size_t> open{0};         // clients' and operator's, for stop()
    std::atomic<std::uint64_t> other{0};
    std::atomic<bool> stopping{false};
    bool started = false;
    unsigned short port = 0;
    unsigned short admin_port = 0;
    // What closes each open operator's connection, for stop().
    std::mutex closers_mutex;
    std::map<std::uint64_t, std::function<void()>> closers;
    std::uint64_t next_closer = 0;

    std::uint64_t add_closer(std::function<void()> f) {
        std::lock_guard lock(closers_mutex);
        // Ids start at 1, so an AdminRelay can use 0 for "not registered", and erasing 0 does
        // nothing.
        closers.emplace(++next_closer, std::move(f));
        return next_closer;
    }
    void remove_closer(std::uint64_t id) {
        std::lock_guard lock(closers_mutex);
        closers.erase(id);
    }
};

namespace {

constexpr std::uint32_t kHeaderLimit = 64 * 1024;
constexpr std::uint64_t kAnswerLimit = std::uint64_t{1} << 30;
constexpr std::size_t kReadSize = 16 * 1024;

using Clock = std::chrono::steady_clock;

// Errors that mean the peer closed the connection. upstream_lost() uses them to tell a kept
// connection that has ended from a failure of another kind.
bool closed_unread(const beast::error_code& ec) {
    return ec == http::error::end_of_stream || ec == net::error::eof ||
           ec == net::error::connection_reset || ec == net::error::broken_pipe;
}

// An answer that is passed on and not compared: the parser finds where it ends, and its body
// is dropped as it is read, since the bytes the client gets are the buffer's.
struct DiscardBody {
    struct value_type {};
    struct reader {
        template <bool isRequest, class Fields>
        reader(http::header<isRequest, Fields>&, value_type&) {}
        void init(const boost::optional<std::uint64_t>&, beast::error_code& ec) { ec = {}; }
        template <class Buffers>
        std::size_t put(const Buffers& b, beast::error_code& ec) {
            ec = {};
            // Reports the whole input as taken, so the parser moves past the body without storing
            // it.
            return net::buffer_size(b);
        }
        void finish(beast::error_code& ec) { ec = {}; }
    };
};

// Room to read into: at least kReadSize, and as much again as is held, so that a long message
// takes few reads.
net::mutable_buffer room(beast::flat_buffer& b) {
    // With nothing held this asks for 16384 bytes, with 100000 held for another 100000. prepare()
    // may move the buffer's memory, so pointers into it must not be kept across this call.
    return b.prepare(std::max(kReadSize, b.size()));
}

// Feeds `parser` the bytes of `b` past `used`; true once its message is complete. `used` ends
// as the length of what the parser took.
template <class Parser>
bool parse(Parser& parser, const beast::flat_buffer& b, std::size_t& used, beast::error_code& ec) {
    ec = {};
    while (used < b.size()) {
        const auto data = b.data();
        // The bytes stay in the buffer after the parser has seen them, because the same bytes are
        // later written to the other side. Progress is kept in `used` and not by consuming.
        const std::size_t n = parser.put(
            net::const_buffer(static_cast<const char*>(data.data()) + used, data.size() - used),
            ec);
        used += n;
        // An unfinished header or body is no error here: the caller reads more and calls again,
        // and the bytes not yet taken are offered together with the new ones.
        if (ec == http::error::need_more) {
            ec = {};
            return false;
        }
        if (ec) return false;
        // Bytes past `used` may already belong to the next message and are left for it.
        if (parser.is_done()) return true;
        // A parser that takes nothing and reports nothing would otherwise keep this loop spinning.
        if (n == 0) return false;
    }
    return false;
}

// One client connection and the primary connection that serves it. The client's request and
// the primary's answer are passed on as the bytes that came, each in one write; the parsers
// only find where a message ends and what the comparison is given.
class Relay : public std::enable_shared_from_this<Relay> {
  public:
    Relay(std::shared_ptr<Proxy::State> st, Loop& loop, tcp::socket socket)
        : st_(std::move(st)), loop_(loop), client_(std::move(socket)), upstream_(loop.ioc) {
        ++st_->connections;
        ++st_->open;
    }
    ~Relay() {
        // The relay is in the list only once start() has run, so one dropped before that has no
        // entry to erase.
        if (listed_) loop_.relays.erase(at_);
        --st_->connections;
        --st_->open;
    }

    void start() {
        // Runs on the loop's own thread, posted there by the acceptor, so the list needs no lock.
        at_ = loop_.relays.insert(loop_.relays.end(), this);
        listed_ = true;
        // stop() may already have gone through the list before this relay joined it; the check
        // makes such a latecomer close itself.
        if (st_->stopping) return close();
        read_request();
    }

    // From the loop's sweep: past its deadline, the connection is closed, and what waited for
    // the primary is told it had no answer in time.
    void sweep(Clock::time_point now) {
        if (closed_ || now < deadline_) return;
        timed_out_ = true;
        if (waiting_primary_) {
            // Closing the socket makes the pending connect, write or read end with an error. Its
            // handler sees timed_out_, reports the failure and then closes the client too.
            close_upstream();
        } else {
            close();
        }
    }

    void close() {
        if (closed_) return;
        // Set first, so that a second call does nothing and the handlers of the cancelled
        // operations return early.
        closed_ = true;
        beast::error_code ignored;
        client_.shutdown(tcp::socket::shutdown_send, ignored);
        client_.close(ignored);
        close_upstream();
    }

  private:
    void read_request() {
        // A parser serves one message, so a new one is made for each request. client_buffer_ is
        // left as it is, since it may already hold the start of the next request.
        request_.emplace();
        request_->header_limit(kHeaderLimit);
        request_->body_limit(st_->settings.max_body);
        // Lets one put() go on from the header into the body instead of stopping between them.
        request_->eager(true);
        request_used_ = 0;
        // Covers both the wait for a request and its arrival in full: reads do not extend it, so a
        // request that trickles in is cut off as well.
        deadline_ = Clock::now() + st_->settings.idle_timeout;
        waiting_primary_ = false;
        parse_request();
    }

    void parse_request() {
        beast::error_code ec;
        // Parsing comes before reading: a request that arrived behind the previous one is already
        // in the buffer, and the client may send nothing more until it is answered.
        if (parse(*request_, client_buffer_, request_used_, ec)) return on_request();
        if (ec) return close();
        // The handler holds a shared_ptr to the relay. This is what keeps the connection alive
        // between steps; when no handler is left, the relay is destroyed.
        client_.async_read_some(room(client_buffer_),
                                [self = shared_from_this()](beast::error_code e, std::size_t n) {
                                    self->client_buffer_.commit(n);
                                    if (e || self->closed_) return self->close();
                                    self->parse_request();
                                });
    }

    void on_request() {
        method_.clear();
        compared_ = false;
        retried_ = false;
        const auto& req = request_->get();
        const auto verb = req.method_string();
        const auto target = req.target();
        const auto t = transport::parse_rest_target(std::string_view(verb.data(), verb.size()),
                                                    std::string_view(target.data(), target.size()));
        // Other requests are relayed just the same, but they are counted apart and leave method_
        // empty, so a failure of theirs is not charged to a method in the report.
        if (t.kind == transport::RestTarget::Kind::Call && t.class_name == "TSM" &&
            st_->report.seen(t.method)) {
            method_ = t.method;
            // Decided before the answer is read, because it selects the parser that reads it.
            compared_ = st_->shadow.wanted(method_, 0);
        } else {
            st_->other.fetch_add(1, std::memory_order_relaxed);
        }
        forward();
    }

    void forward() {
        // upstream_lost() also comes through here to send a request again, and the time allowed
        // then starts afresh.
        deadline_ = Clock::now() + st_->settings.primary_timeout;
        waiting_primary_ = true;
        // The connection to the primary is kept between the requests of one client and is not
        // shared with other clients.
        if (upstream_open_) {
            reused_ = true;
            return write_upstream();
        }
        reused_ = false;
        net::async_connect(
            upstream_, st_->primary,
            [self = shared_from_this()](beast::error_code ec, const tcp::endpoint&) {
                if (self->closed_) return;
                if (ec) {
                    return self->primary_failed(
                        self->timed_out_ ? "no answer in time" : "cannot connect: " + ec.message());
                }
                beast::error_code ignored;
                self->upstream_.set_option(tcp::no_delay(true), ignored);
                self->upstream_open_ = true;
                self->write_upstream();
            });
    }

    void write_upstream() {
        deadline_ = Clock::now() + st_->settings.primary_timeout;
        // Sends the bytes of this request and no more: with 900 bytes held and 600 used, 300 wait
        // for the next round. They stay in the buffer until answered() consumes them, so a repeat
        // can send the same bytes, and no client read moves them meanwhile.
        net::async_write(upstream_, net::buffer(client_buffer_.data().data(), request_used_),
                         [self = shared_from_this()](beast::error_code ec, std::size_t) {
                             if (self->closed_) return;
                             // No read of the answer has begun at this point, hence the true for
                             // nothing read.
                             if (ec) return self->upstream_lost(ec, true);
                             self->read_answer();
                         });
    }

    void read_answer() {
        answer_used_ = 0;
        // An answer to HEAD may state a length but carries no body; without skip() the parser
        // would wait for bytes that do not come.
        const bool head = request_->get().method() == http::verb::head;
        if (compared_) {
            // A compared answer keeps its body in a string for the shadow. Otherwise the parser
            // drops the body, and the relay holds it once, in the buffer.
            kept_.emplace();
            kept_->header_limit(kHeaderLimit);
            kept_->body_limit(kAnswerLimit);
            kept_->eager(true);
            kept_->skip(head);
        } else {
            passed_.emplace();
            passed_->header_limit(kHeaderLimit);
            passed_->body_limit(kAnswerLimit);
            passed_->eager(true);
            passed_->skip(head);
        }
        parse_answer();
    }

    template <class F>
    decltype(auto) with_parser(F&& f) {
        // compared_ must not change between read_answer() and the end of the call, since it tells
        // which of the two parsers is in use.
        return compared_ ? f(*kept_) : f(*passed_);
    }

    void parse_answer() {
        beast::error_code ec;
        const bool done =
            with_parser([&](auto& p) { return parse(p, upstream_buffer_, answer_used_, ec); });
        if (done) return answer();
        if (ec) return primary_failed("an answer that is not HTTP: " + ec.message());
        upstream_.async_read_some(room(upstream_buffer_), [self = shared_from_this()](
                                                              beast::error_code e, std::size_t n) {
            self->upstream_buffer_.commit(n);
            if (self->closed_) return;
            if (e == net::error::eof && n == 0) {
                // An answer without a length ends where the primary closes.
                beast::error_code end;
                // need_eof() is true when the header gives neither a length nor chunks. Without a
                // single byte of an answer, or with one cut short of its stated length, the close
                // counts as a loss.
                const bool ended = self->with_parser([&](auto& p) {
                    if (!p.got_some() || !p.need_eof()) return false;
                    p.put_eof(end);
                    return !end && p.is_done();
                });
                if (ended) return self->answer();
            }
            if (e) return self->upstream_lost(e, self->upstream_buffer_.size() == 0);
            self->parse_answer();
        });
    }

    // A kept connection that the primary closed while it was idle took nothing of the
    // request: it is sent again once, on a new connection.
    void upstream_lost(beast::error_code ec, bool nothing_read) {
        // Comes first because it clears upstream_open_ and the half-read answer: a repeat through
        // forward() then connects anew and parses from an empty buffer.
        close_upstream();
        if (st_->stopping) return close();
        if (timed_out_) return primary_failed("no answer in time");
        // A repeat needs a connection that had served before, no earlier repeat, no byte of an
        // answer and an error that means closed. A failure on a fresh connection is reported at
        // once.
        if (reused_ && !retried_ && nothing_read && closed_unread(ec)) {
            retried_ = true;
            return forward();
        }
        primary_failed(ec.message());
    }

    void answer() {
        const bool upstream_keep =
            with_parser([](auto& p) { return p.get().keep_alive() && !p.need_eof(); });
        // Computed now because hand_over() moves the request out of its parser. An answer that
        // ends with the connection also ends the client's connection, as the client has no other
        // sign of its end.
        keep_ = upstream_keep && request_->get().keep_alive();
        if (!upstream_keep) upstream_open_ = false;  // closed once the answer is written
        // The same span now limits how long the client may take to accept the answer. With
        // waiting_primary_ false, passing it closes the whole connection.
        deadline_ = Clock::now() + st_->settings.primary_timeout;
        waiting_primary_ = false;
        // The write uses the buffer and not the parsers, so hand_over() may empty the parsers
        // while it is under way. Its handler runs on this same thread after answer() has returned,
        // so the parsers still belong to this call when they are emptied.
        net::async_write(
            client_, net::buffer(upstream_buffer_.data().data(), answer_used_),
            [self = shared_from_this()](beast::error_code ec, std::size_t) { self->answered(ec); });
        // The answer is on its way to the client; the comparison gets its copy meanwhile.
        if (compared_) hand_over();
    }

    void answered(beast::error_code ec) {
        if (closed_) return;
        // Only the bytes of this exchange are dropped; a further request already received stays
        // and is parsed at once by read_request().
        upstream_buffer_.consume(answer_used_);
        client_buffer_.consume(request_used_);
        if (!upstream_open_) close_upstream();
        if (ec || !keep_) return close();
        read_request();
    }

    void hand_over() {
        auto req = request_->release();
        auto res = kept_->release();
        ShadowCall call;
        call.method = method_;
        // These are copied because they are views into the request's header, which ends with this
        // function, while the two bodies are moved to spare a copy.
        call.verb = std::string(req.method_string());
        call.target = std::string(req.target());
        call.pragma = std::string(req[http::field::pragma]);
        call.content_type = std::string(req[http::field::content_type]);
        call.body = std::move(req.body());
        call.status = res.result_int();
        call.answer_pragma = std::string(res[http::field::pragma]);
        call.answer_body = std::move(res.body());
        st_->shadow.offer(std::move(call));
    }

    // The client sees what it would see of a primary that fails: the connection closes.
    void primary_failed(const std::string& why) {
        if (!method_.empty()) st_->report.failed(method_, Side::Primary, why);
        if (ops::log_enabled(ops::LogLevel::Warning))
            ops::log(ops::LogLevel::Warning, "the primary failed a call: " + why);
        close();
    }

    void close_upstream() {
        // Also called on a socket that is closed or was not opened yet; the errors this gives do
        // not matter.
        beast::error_code ignored;
        upstream_.shutdown(tcp::socket::shutdown_both, ignored);
        upstream_.close(ignored);
        upstream_open_ = false;
        upstream_buffer_.clear();
        answer_used_ = 0;
    }

    std::shared_ptr<Proxy::State> st_;
    Loop& loop_;
    // Has a meaning only while listed_ is true.
    std::list<Relay*>::iterator at_;
    bool listed_ = false;
    tcp::socket client_;
    tcp::socket upstream_;
    beast::flat_buffer client_buffer_;
    beast::flat_buffer upstream_buffer_;
    std::size_t request_used_ = 0;  // the bytes of the request being relayed
    std::size_t answer_used_ = 0;   // and of its answer
    std::optional<http::request_parser<http::string_body>> request_;
    std::optional<http::response_parser<http::string_body>> kept_;  // an answer compared
    std::optional<http::response_parser<DiscardBody>> passed_;      // one that is not
    Clock::time_point deadline_{};
    bool waiting_primary_ = false;
    bool timed_out_ = false;
    bool closed_ = false;
    bool upstream_open_ = false;
    // This request went out on a connection that had already carried an earlier one.
    bool reused_ = false;
    bool retried_ = false;
    bool keep_ = false;
    std::string method_;
    bool compared_ = false;
};

// Every connection of the loop past its deadline is closed, a few times a second.
void sweep(Proxy::State& st, Loop& loop) {
    loop.sweep.expires_after(st.sweep_every);
    loop.sweep.async_wait([&st, &loop](beast::error_code ec) {
        // stop() cancels the timer, but a handler already queued still comes with no error; the
        // second test keeps it from arming the timer again.
        if (ec || st.stopping) return;
        const auto now = Clock::now();
        // The list does not change during this walk: closing a socket queues its handlers for
        // later, so no relay is destroyed and unlinked here.
        for (Relay* r : loop.relays) r->sweep(now);
        sweep(st, loop);
    });
}

std::pair<std::filesystem::path, std::filesystem::path> write_files(const Proxy::State& st) {
    // Taken once, so that both files carry the same figures.
    const ProxyFigures f = st.figures();
    const auto dir = st.settings.report_dir;
    std::filesystem::create_directories(dir);
    auto put = [&](const std::string& name, const std::string& text) {
        const auto path = dir / name;
        // Written under another name first and renamed when complete, so a reader of the final
        // name finds the old report or the new one and not half a file. The inner block closes the
        // stream before the rename.
        const auto part = dir / (name + ".part");
        {
            std::ofstream out(part, std::ios::binary | std::ios::trunc);
            out << text;
            // Stream writes fail silently; the flush brings out an error such as a full disk
            // before the old report is replaced.
            if (!out.flush()) throw std::runtime_error("cannot write " + part.string());
        }
        std::filesystem::rename(part, path);
        return path;
    };
    return {put("compare-report.json", st.report.json(f)),
            put("compare-report.html", st.report.html(f))};
}

// The operator's listener: the report, live and as files.
class AdminRelay : public std::enable_shared_from_this<AdminRelay> {
  public:
    AdminRelay(std::shared_ptr<Proxy::State> st, tcp::socket socket)
        : st_(std::move(st)), stream_(std::move(socket)) {
        ++st_->open;
    }
    ~AdminRelay() {
        st_->remove_closer(closer_);
        --st_->open;
    }

    void start() {
        // start() runs again for each request on a kept connection, but the closer is registered
        // once. It holds a weak pointer, as a shared one would keep the connection alive and
        // stop() would wait for it in vain. It posts because stop() calls it from another thread,
        // and the stream belongs to the loop's.
        if (closer_ == 0) {
            closer_ = st_->add_closer([weak = weak_from_this()] {
                if (auto self = weak.lock()) {
                    net::post(self->stream_.get_executor(), [self] {
                        beast::error_code ignored;
                        self->stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
                        self->stream_.close();
                    });
                }
            });
        }
        request_ = {};
        // Set once per request, so the 30 seconds cover reading it and writing its answer.
        stream_.expires_after(std::chrono::seconds(30));
        http::async_read(stream_, buffer_, request_,
                         [self = shared_from_this()](beast::error_code ec, std::size_t) {
                             if (ec) return;
                             self->respond();
                         });
    }

  private:
    void respond() {
        // The response must outlive the asynchronous write, so the write's handler shares it.
        auto res = std::make_shared<http::response<http::string_body>>();
        res->version(11);
        res->keep_alive(request_.keep_alive());
        const std::string_view target(request_.target().data(), request_.target().size());
        const std::string_view path = target.substr(0, target.find('?'));
        const bool get =
            request_.method() == http::verb::get || request_.method() == http::verb::head;
        auto content = [&](const char* type, std::string body) {
            res->result(http::status::ok);
            res->set(http::field::content_type, type);
            res->set(http::field::cache_control, "no-store");
            res->body() = std::move(body);
        };
        // Tested before the general refusal of methods other than GET and HEAD, which would turn
        // this POST away.
        if (path == "/report" && request_.method() == http::verb::post) {
            // An exception that left this handler would leave the loop's run() too and end the
            // process, so a failed write becomes a 500 answer.
            try {
                const auto [json, html] = write_files(*st_);
                paths_answer(res, json.string(), html.string());
            } catch (const std::exception& e) {
                res->result(http::status::internal_server_error);
                res->set(http::field::content_type, "text/plain");
                res->body() = std::string("cannot write the report: ") + e.what() + "\n";
            }
        } else if (!get) {
            res->result(http::status::method_not_allowed);
            res->set(http::field::allow, "GET, HEAD");
        } else if (path == "/" || path == "/status") {
            std::string page = st_->report.html(st_->figures());
            // The live page reloads itself every ten seconds, while the downloaded and written
            // reports do not. The tag goes in front of the title, so the page has to contain one.
            page.insert(page.find("<title>"), "<meta http-equiv=\"refresh\" content=\"10\">");
            content("text/html; charset=utf-8", std::move(page));
        } else if (path == "/report.json") {
            content("application/json", st_->report.json(st_->figures()));
            res->set(http::field::content_disposition,
                     "attachment; filename=\"compare-report.json\"");
        } else if (path == "/report.html") {
            content("text/html; charset=utf-8", st_->report.html(st_->figures()));
            res->set(http::field::content_disposition,
                     "attachment; filename=\"compare-report.html\"");
        } else if (path == "/metrics") {
            content("text/plain; version=0.0.4", st_->report.prometheus(st_->figures()));
        } else if (path == "/health") {
            content("text/plain", "ok\n");
        } else {
            res->result(http::status::not_found);
        }
        if (request_.method() == http::verb::head) {
            // HEAD states the length the GET answer would have, so it is taken before the body is
            // cleared; prepare_payload() afterwards would state zero.
            res->content_length(res->body().size());
            res->body().clear();
        } else {
            res->prepare_payload();
        }
        http::async_write(stream_, *res,
                          [self = shared_from_this(), res](beast::error_code ec, std::size_t) {
                              // Returning without a new read drops the last hold on the
                              // connection, and its destructor closes the socket.
                              if (ec || !res->keep_alive()) return;
                              self->start();
                          });
    }

    static void paths_answer(const std::shared_ptr<http::response<http::string_body>>& res,
                             const std::string& json, const std::string& html) {
        auto quoted = [](const std::string& s) {
            std::string out = "\"";
            for (char c : s) {
                if (c == '"' || c == '\\') out += '\\';
                out += c;
            }
            return out + "\"";
        };
        res->result(http::status::ok);
        res->set(http::field::content_type, "application/json");
        res->body() = "{\"json\":" + quoted(json) + ",\"html\":" + quoted(html) + "}\n";
    }

    std::shared_ptr<Proxy::State> st_;
    std::uint64_t closer_ = 0;
    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
    http::request<http::string_body> request_;
};

// The operator's connections are served on the first loop.
void accept_admin(const std::shared_ptr<Proxy::State>& st, tcp::acceptor& acceptor) {
    acceptor.async_accept(st->loops.front()->ioc,
                          [st, &acceptor](beast::error_code ec, tcp::socket s) {
                              // Closing the acceptor ends the chain of accepts here; after another
                              // error the next accept is still started.
                              if (ec == net::error::operation_aborted || !acceptor.is_open())
                                  return;
                              if (!ec && !st->stopping)
                                  std::make_shared<AdminRelay>(st, std::move(s))->start();
                              accept_admin(st, acceptor);
                          });
}

// The clients' connections go to the loops in turn.
void accept_clients(const std::shared_ptr<Proxy::State>& st, tcp::acceptor& acceptor) {
    // With three loops, successive accepts go to loops 0, 1, 2 and 0 again. The socket is created
    // on the chosen loop's context, so its handlers run there from the start.
    Loop& loop = *st->loops[st->next_loop++ % st->loops.size()];
    acceptor.async_accept(loop.ioc, [st, &acceptor, &loop](beast::error_code ec, tcp::socket s) {
        if (ec == net::error::operation_aborted || !acceptor.is_open()) return;
        if (!ec) {
            beast::error_code ignored;
            // A client over the limit is closed without an HTTP answer, and accepting goes on.
            if (st->stopping || st->connections.load() >= st->settings.max_connections) {
                s.close(ignored);
            } else {
                s.set_option(tcp::no_delay(true), ignored);
                // Counted at once, so that a burst of accepts stays within the limit.
                auto relay = std::make_shared<Relay>(st, loop, std::move(s));
                // The relay's list and sockets belong to its loop's thread, while this handler
                // runs on the acceptor's.
                net::post(loop.ioc, [relay = std::move(relay)] { relay->start(); });
            }
        }
        accept_clients(st, acceptor);
    });
}

void listen(tcp::acceptor& a, const tcp::endpoint& at) {
    a.open(at.protocol());
    // Allows the port to be bound again soon after a restart, while old connections on it are
    // still timing out. These calls throw on failure, so a port in use makes start() fail.
    a.set_option(net::socket_base::reuse_address(true));
    a.bind(at);
    a.listen(net::socket_base::max_listen_connections);
}

// One thread for each core the process may run on.
unsigned usable_cores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // Counts the cores in the process's affinity mask: limited to 2 of 16, it gets 2 threads. The
    // fallback below may report 0, hence its minimum of 1.
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) return static_cast<unsigned>(n);
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace

Proxy::Proxy(ProxySettings settings, Report& report, Shadow& shadow,
             std::function<ProxyFigures()> figures)
    : state_(std::make_shared<State>(std::move(settings), report, shadow, std::move(figures))) {}

Proxy::~Proxy() {
    stop();
}

void Proxy::start(unsigned short port, unsigned short admin_port, bool admin) {
    auto& st = *state_;
    const unsigned n = st.settings.threads == 0 ? usable_cores() : st.settings.threads;
    for (unsigned i = 0; i < n; ++i) st.loops.push_back(std::make_unique<Loop>());
    auto& first = st.loops.front()->ioc;
    tcp::resolver resolver(first);
    // Throws when the name does not resolve, before the listener is opened, so no client can
    // connect to a proxy without a primary address.
    st.primary = resolver.resolve(st.settings.primary.host, st.settings.primary.port);
    const auto shortest = std::min(st.settings.idle_timeout, st.settings.primary_timeout);
    // An eighth of the shorter timeout, within limits: 800 ms gives a sweep every 100 ms, 60000 ms
    // is held to 250 and 16 ms is raised to 5. A deadline is thus noticed about one sweep late at
    // worst.
    st.sweep_every =
        std::clamp(shortest / 8, std::chrono::milliseconds(5), std::chrono::milliseconds(250));
    st.acceptor.emplace(first);
    listen(*st.acceptor, tcp::endpoint(net::ip::make_address(st.settings.listen_address), port));
    // Read back from the socket, since port 0 lets the system choose.
    st.port = st.acceptor->local_endpoint().port();
    if (admin || admin_port != 0) {
        st.admin.emplace(first);
        listen(*st.admin,
               tcp::endpoint(net::ip::make_address(st.settings.admin_address), admin_port));
        st.admin_port = st.admin->local_endpoint().port();
        accept_admin(state_, *st.admin);
    }
    accept_clients(state_, *st.acceptor);
    // The first accepts are already queued, but no handler runs before its thread starts, so this
    // setup needs no locks. A client accepted for a loop whose thread is not running yet waits in
    // that loop's queue.
    for (auto& loop : st.loops) {
        loop->work.emplace(loop->ioc.get_executor());
        sweep(st, *loop);
        loop->thread = std::thread([&ioc = loop->ioc] { ioc.run(); });
    }
    st.started = true;
}

// Every handler holds its connection, and every connection the state: the connections are
// closed and their handlers run to the end before the threads stop, so nothing is left behind.
void Proxy::stop() {
    auto& st = *state_;
    // The exchange lets one caller through, so the destructor may follow an explicit stop(). A
    // proxy that has stopped cannot be started again, as the flag stays set.
    if (!st.started || st.stopping.exchange(true)) return;
    // Sockets, acceptors and timers are not made for use from two threads at once, so they are
    // closed on the loops that own them.
    net::post(st.loops.front()->ioc, [&st] {
        beast::error_code ignored;
        if (st.acceptor) st.acceptor->close(ignored);
        if (st.admin) st.admin->close(ignored);
    });
    for (auto& loop : st.loops) {
        net::post(loop->ioc, [&l = *loop] {
            l.sweep.cancel();
            for (Relay* r : l.relays) r->close();
        });
    }
    std::vector<std::function<void()>> closers;
    {
        std::lock_guard lock(st.closers_mutex);
        // Copied so that they run without the lock: a closer may drop the last hold on its
        // connection, whose destructor calls remove_closer() and would lock the same mutex again.
        for (auto& [id, f] : st.closers) closers.push_back(f);
    }
    for (auto& f : closers) f();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The loops must still be running here, because it is their handlers that let go of the
    // connections and bring the count down.
    while (st.open.load() != 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // With the connections, the listeners and the sweeps closed, the threads run out of work
    // and end.
    for (auto& loop : st.loops) loop->work.reset();
    const auto grace = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (auto& loop : st.loops) {
        // A loop counts as stopped once run() has returned for lack of work. The ten seconds are
        // shared by the loops, not given to each; after them stop() makes run() return with
        // handlers still pending, so that join() does not hang on them.
        while (!loop->ioc.stopped() && std::chrono::steady_clock::now() < grace)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        loop->ioc.stop();
        loop->thread.join();
    }
}

unsigned short Proxy::port() const {
    return state_->port;
}

unsigned short Proxy::admin_port() const {
    return state_->admin_port;
}

std::uint64_t Proxy::other_requests() const {
    return state_->other.load(std::memory_order_relaxed);
}

std::pair<std::filesystem::path, std::filesystem::path> Proxy::write_report() const {
    return write_files(*state_);
}

}  // namespace quorvi::compare
