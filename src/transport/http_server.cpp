#include "transport/http_server.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <iostream>
#include <list>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "transport/beast.h"
#include "transport/call_log.h"
#include "transport/log.h"

namespace quorvi::transport {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

// What the server asks of a connection whatever its stream.
class ConnectionBase {
  public:
    virtual ~ConnectionBase() = default;
    virtual void close_when_idle() = 0;
    virtual void close_now() = 0;
};

// Who may call: read by each connection, replaced whole by a reload.
struct Access {
    std::vector<Network> networks;
    std::shared_ptr<const UserFile> users;
};

struct HttpServer::State : std::enable_shared_from_this<HttpServer::State> {
    State(Dispatcher& d, HttpSettings s)
        : dispatcher(d),
          settings(s),
          max_body(s.max_body),
          max_connections(s.max_connections),
          header_timeout(s.header_timeout),
          body_timeout(s.body_timeout),
          write_timeout(s.write_timeout),
          workers(s.workers) {
        for (unsigned i = 0; i < std::max(1u, s.io_threads); ++i)
            loops.push_back(std::make_unique<Loop>());
    }

    Dispatcher& dispatcher;
    const HttpSettings settings;  // as started; the limits below may change while serving
    // Atomics, since apply() writes them while connections read them; a new value counts from the
    // next time a connection loads it.
    std::atomic<std::size_t> max_body;
    std::atomic<std::size_t> max_connections;
    std::atomic<std::chrono::milliseconds> header_timeout;
    std::atomic<std::chrono::milliseconds> body_timeout;
    std::atomic<std::chrono::milliseconds> write_timeout;

    std::shared_ptr<net::ssl::context> tls;  // set once by start, before any accept
    std::atomic<bool> guarded{false};        // a network list or users: look at `access`
    std::mutex access_mutex;
    std::shared_ptr<const Access> access;
    bool access_loaded = false;  // guarded by mutex

    // Returns a counted copy, so a request keeps the rules it began with while a reload replaces
    // them.
    std::shared_ptr<const Access> current_access() {
        std::lock_guard lock(access_mutex);
        return access;
    }
    void set_access(std::shared_ptr<const Access> a) {
        std::lock_guard lock(access_mutex);
        guarded = a && (!a->networks.empty() || a->users);
        access = std::move(a);
    }

    // One event loop per network thread: a connection stays on one, so its reads, writes and
    // inline calls never change threads, and the loops share no lock. The first also accepts.
    struct Loop {
        net::io_context ioc{1};
        net::executor_work_guard<net::io_context::executor_type> work{net::make_work_guard(ioc)};
    };
    std::vector<std::unique_ptr<Loop>> loops;
    std::atomic<std::size_t> next_loop{0};
    net::io_context& ioc() { return loops.front()->ioc; }
    net::io_context& loop_for_connection() {
        return loops[next_loop.fetch_add(1, std::memory_order_relaxed) % loops.size()]->ioc;
    }
    std::vector<std::thread> threads;
    net::thread_pool workers;

    std::mutex mutex;  // guards acceptors, connections, port, accepting
    std::vector<std::shared_ptr<tcp::acceptor>> acceptors;
    std::list<std::weak_ptr<ConnectionBase>> connections;
    unsigned short bound_port = 0;
    std::atomic<bool> accepting{false};

    std::atomic<std::size_t> open{0};
    // Counted without a lock; a stop that waits for the count to reach zero asks to be told.
    std::atomic<std::size_t> calls{0};
    std::atomic<bool> draining{false};
    std::mutex calls_mutex;
    std::condition_variable calls_done;

    template <class Conn, class... Args>
    void serve(Args&&... args);
    // Each pending accept owns its acceptor, so a stop on another thread cannot free it under
    // a handler that is about to accept again.
    void accept(std::shared_ptr<tcp::acceptor> acceptor);
    void refuse(tcp::socket socket);
    void call_started() { calls.fetch_add(1); }
    void call_finished() {
        if (calls.fetch_sub(1) == 1 && draining.load()) {
            std::lock_guard lock(calls_mutex);
            calls_done.notify_all();
        }
    }
};

namespace {

const char* kJson = "application/json; charset=UTF-8";

// Puts the message in unescaped, so it must hold no quote, backslash or control character; text
// that comes from a request must not go through here.
std::string error_body(std::string_view message) {
    return "{\"error\":\"" + std::string(message) + "\"}";
}

std::shared_ptr<net::ssl::context> tls_context(const Protection& p) {
    auto ctx = std::make_shared<net::ssl::context>(net::ssl::context::tls_server);
    ctx->set_options(net::ssl::context::default_workarounds | net::ssl::context::no_sslv2 |
                     net::ssl::context::no_sslv3 | net::ssl::context::no_tlsv1 |
                     net::ssl::context::no_tlsv1_1 | net::ssl::context::single_dh_use);
    beast::error_code ec;
    ctx->use_certificate_chain_file(p.tls_certificate_file.string(), ec);
    if (ec) {
        throw std::runtime_error("TLS certificate " + p.tls_certificate_file.string() + ": " +
                                 ec.message());
    }
    // Loaded after the certificate, so OpenSSL can compare the two: a key that does not belong to
    // the chain's certificate fails here, under the key file's name.
    ctx->use_private_key_file(p.tls_key_file.string(), net::ssl::context::pem, ec);
    if (ec) {
        throw std::runtime_error("TLS key " + p.tls_key_file.string() + ": " + ec.message());
    }
    return ctx;
}

std::shared_ptr<const Access> access_of(const Protection& p) {
    // Null, not an empty Access, when nothing is restricted. A users file that cannot be loaded
    // throws out of here, so the caller never installs rules without it.
    if (p.allowed_networks.empty() && p.users_file.empty()) return nullptr;
    auto a = std::make_shared<Access>();
    a->networks = p.allowed_networks;
    if (!p.users_file.empty()) a->users = UserFile::load(p.users_file);
    return a;
}

}  // namespace

using PlainStream = beast::tcp_stream;
using TlsStream = beast::ssl_stream<beast::tcp_stream>;

// One connection over a plain or a TLS stream; the choice is made once, at accept, so the
// plain path pays nothing for TLS.
template <class Stream>
class Connection : public ConnectionBase, public std::enable_shared_from_this<Connection<Stream>> {
    static constexpr bool kTls = std::is_same_v<Stream, TlsStream>;
    using Request = http::request<http::string_body>;

  public:
    // The timer takes the stream's executor, which is the strand made at accept, so deadline
    // handlers never run beside the read and write handlers of the same connection.
    template <class... StreamArgs>
    explicit Connection(std::shared_ptr<HttpServer::State> state, StreamArgs&&... stream_args)
        : state_(std::move(state)),
          stream_(std::forward<StreamArgs>(stream_args)...),
          deadline_(stream_.get_executor()) {
        ++state_->open;
    }
    ~Connection() override { --state_->open; }

    void start() {
        if constexpr (kTls) {
            handshake();
        } else {
            read_header();
        }
    }

    // Closes the connection unless a call of it is running: that one answers first.
    void close_when_idle() override {
        // Posted because stop() runs on another thread. With a call running only closing_ is set,
        // and write() then sends Connection: close and hangs up after the answer.
        net::post(stream_.get_executor(), [self = this->shared_from_this()] {
            self->closing_ = true;
            if (!self->busy_) self->close();
        });
    }

    bool on_own_strand() {
        using Strand = net::strand<net::io_context::executor_type>;
        const auto* strand = stream_.get_executor().template target<Strand>();
        return strand != nullptr && strand->running_in_this_thread();
    }

    void close_now() override {
        net::post(stream_.get_executor(), [self = this->shared_from_this()] { self->close(); });
    }

  private:
    void handshake() {
        // The handshake shares the header timeout, so a client that connects and says nothing does
        // not hold the connection.
        set_deadline(Phase::Read, state_->header_timeout.load());
        stream_.async_handshake(
            net::ssl::stream_base::server, [self = this->shared_from_this()](beast::error_code ec) {
                if (!ec) return self->read_header();
                if (!self->closed_) {
                    log_line("refused " + self->peer_text() + ": TLS handshake failed (" +
                             (self->timed_out_ ? std::string("timed out") : ec.message()) + ")");
                }
                self->close();
            });
    }

    void read_header() {
        head_ = false;  // an answer to a request that never arrived whole has its body
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(state_->settings.header_limit));
        parser_->body_limit(state_->max_body.load());
        timed_out_ = false;
        set_deadline(Phase::Read, state_->header_timeout.load());
        http::async_read_header(
            stream_, buffer_, *parser_,
            [self = this->shared_from_this()](beast::error_code ec, std::size_t n) {
                self->bytes_in_ += n;
                self->on_header(ec);
            });
    }

    void on_header(beast::error_code ec) {
        if (ec) return on_read_error(ec);
        auto& req = parser_->get();
        head_ = req.method() == http::verb::head;
        // A Content-Length over the body limit has already failed the header read, unless a
        // reload lowered the limit while this connection waited for the request.
        const std::size_t max_body = state_->max_body.load();
        if (const auto length = parser_->content_length(); length && *length > max_body) {
            return answer_and_close(
                413, "Request body larger than " + std::to_string(max_body) + " bytes");
        }
        parser_->body_limit(max_body);
        keep_alive_ = req.keep_alive();
        // Who may call is decided on the headers: a refused client does not get to send a body.
        if (state_->guarded) return guard();
        read_rest();
    }

    void read_rest() {
        if (beast::iequals(parser_->get()[http::field::expect], "100-continue")) {
            static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
            set_deadline(Phase::Write, state_->write_timeout.load());
            net::async_write(stream_, net::buffer(kContinue.data(), kContinue.size()),
                             [self = this->shared_from_this()](beast::error_code wec, std::size_t) {
                                 if (wec) return self->close();
                                 self->read_body();
                             });
            return;
        }
        if (parser_->is_done()) return handle();
        read_body();
    }

    // The room asked for includes what is already buffered and stops at 1 MiB: a 300000-byte body
    // with 200 bytes buffered reserves 300200, one of 5 MB reserves 1048576.
    void read_body() {
        // A body of announced length is read in large pieces, not the few hundred bytes at a
        // time the buffer would otherwise grow by; the room is given back after the request.
        if (const auto length = parser_->content_length(); length && *length > buffer_.capacity())
            buffer_.reserve(static_cast<std::size_t>(
                std::min<std::uint64_t>(*length + buffer_.size(), kLargestBodyRead)));
        set_deadline(Phase::Read, state_->body_timeout.load());
        http::async_read(stream_, buffer_, *parser_,
                         [self = this->shared_from_this()](beast::error_code ec, std::size_t n) {
                             self->bytes_in_ += n;
                             if (ec) return self->on_read_error(ec);
                             self->handle();
                         });
    }

    // One timer per connection, re-armed only when it fires early or must fire sooner: setting
    // a deadline for each read and write is then a store, not a timer operation.
    enum class Phase { None, Read, Write };

    // Worked through: a 30 s deadline set at 0 s arms the timer for 30. A 60 s one set at 1 s only
    // stores 61; the timer wakes at 30, finds 61 still ahead and is armed again. A 10 s deadline
    // set at 35 s, due at 45, is sooner than 61 and moves the timer at once.
    void set_deadline(Phase phase, std::chrono::milliseconds after) {
        phase_ = phase;
        deadline_at_ = std::chrono::steady_clock::now() + after;
        if (!timer_armed_ || deadline_at_ < timer_wake_) arm_timer(deadline_at_);
    }

    void arm_timer(std::chrono::steady_clock::time_point at) {
        timer_armed_ = true;
        timer_wake_ = at;
        // Setting a new expiry cancels the wait still pending, whose handler then ends with
        // operation_aborted and leaves the flags alone.
        deadline_.expires_at(at);
        deadline_.async_wait([self = this->shared_from_this()](beast::error_code ec) {
            if (ec == net::error::operation_aborted) return;  // moved sooner, or closed
            self->on_deadline();
        });
    }

    void on_deadline() {
        timer_armed_ = false;
        // Between a request and its answer no deadline applies; the timer simply lapses, and the
        // next set_deadline() arms it anew.
        if (phase_ == Phase::None || closed_) return;
        if (std::chrono::steady_clock::now() < deadline_at_) return arm_timer(deadline_at_);
        if (phase_ == Phase::Write) return close();
        // A read that outlives its deadline is cancelled rather than closed, so the client
        // can still be told why.
        timed_out_ = true;
        beast::error_code ignored;
        // The pending read ends with operation_aborted, and timed_out_ tells on_read_error() that
        // this was the deadline rather than a close.
        socket().cancel(ignored);
    }

    void on_read_error(beast::error_code ec) {
        if (timed_out_ && ec == net::error::operation_aborted) {
            // A client that went quiet mid-request gets a word; an idle one is just closed.
            if ((parser_ && parser_->got_some()) || buffer_.size() > 0)
                return answer_and_close(408, "Request timed out");
            return close();
        }
        if (ec == http::error::end_of_stream || ec == net::error::eof ||
            ec == net::error::connection_reset || ec == net::error::operation_aborted) {
            return close();
        }
        if (ec == http::error::header_limit) {
            return answer_and_close(431, "Request line and headers larger than " +
                                             std::to_string(state_->settings.header_limit) +
                                             " bytes");
        }
        if (ec == http::error::body_limit) {
            return answer_and_close(413, "Request body larger than " +
                                             std::to_string(state_->max_body.load()) + " bytes");
        }
        // Comparing categories catches every remaining parser error at once; bad_method only
        // serves to name the category.
        if (&ec.category() == &make_error_code(http::error::bad_method).category()) {
            return answer_and_close(400, "Malformed HTTP request");
        }
        close();
    }

    void handle() {
        phase_ = Phase::None;  // a running call has no deadline of its own
        received_ = std::chrono::steady_clock::now();
        if (buffer_.capacity() > kKeptBuffer) buffer_.shrink_to_fit();
        auto req = parser_->release();
        parser_.reset();
        dispatch(std::move(req));
    }

    // The client's network, then its credentials; the password is checked off the network
    // threads unless this pair was checked before.
    void guard() {
        const auto access = state_->current_access();
        if (!access) return read_rest();
        if (!access->networks.empty()) {
            beast::error_code ec;
            const auto peer = socket().remote_endpoint(ec).address();
            if (ec || std::none_of(access->networks.begin(), access->networks.end(),
                                   [&](const Network& n) { return n.contains(peer); })) {
                log_line("refused " + peer_text() + ": not in AllowedNetworks");
                return answer_and_close(403, "Forbidden");
            }
        }
        if (!access->users) return read_rest();
        std::string user;
        const auto& field = parser_->get()[http::field::authorization];
        const std::string_view authorization(field.data(), field.size());
        if (const auto verdict = access->users->check_quickly(authorization, user))
            return on_verdict(*verdict, user);
        busy_ = true;
        phase_ = Phase::None;  // the next read sets its own deadline
        net::post(state_->workers, [self = this->shared_from_this(), access,
                                    authorization = std::string(authorization)] {
            std::string name;
            const auto verdict = access->users->verify(authorization, name);
            net::post(self->stream_.get_executor(), [self, verdict, name = std::move(name)] {
                self->busy_ = false;
                if (self->closed_) return;
                self->on_verdict(verdict, name);
            });
        });
    }

    void on_verdict(UserFile::Verdict verdict, const std::string& user) {
        using V = UserFile::Verdict;
        if (verdict == V::Allowed) return read_rest();
        const std::string who = "'" + loggable(user) + "'";
        const char* why = verdict == V::Missing       ? "no credentials"
                          : verdict == V::Malformed   ? "malformed credentials"
                          : verdict == V::UnknownUser ? "unknown user "
                                                      : "wrong password for user ";
        const bool named = verdict == V::UnknownUser || verdict == V::WrongPassword;
        log_line("refused " + peer_text() + ": " + why + (named ? who : std::string()));
        challenge_ = true;
        // The body, if any, is left unread: the connection cannot serve another request then.
        if (!parser_->is_done()) keep_alive_ = false;
        received_ = std::chrono::steady_clock::now();
        Answer a;
        a.status = 401;
        a.body = error_body("Authentication required");
        write(std::move(a));
    }

    void dispatch(Request req) {
        const bool form =
            req[http::field::content_type].starts_with("application/x-www-form-urlencoded");
        auto prepared = state_->dispatcher.prepare(
            std::string_view(req.method_string().data(), req.method_string().size()),
            std::string_view(req.target().data(), req.target().size()),
            std::string_view(req[http::field::pragma].data(), req[http::field::pragma].size()),
            std::move(req.body()), form);
        if (auto* answer = std::get_if<Answer>(&prepared)) return write(std::move(*answer));

        auto call = std::make_shared<PreparedCall>(std::move(std::get<PreparedCall>(prepared)));
        record_.method = ops::metrics().method(call->method->name);
        record_.method_name = call->method->name;
        session_id_ = short_session(call->session->id());  // six characters: no allocation
        busy_ = true;
        state_->call_started();
        auto session = call->session;
        const bool inline_call = call->method->runs_inline;
        auto job = [self = this->shared_from_this(), call] {
            ops::CallTally& tally = ops::call_tally();
            tally = {};
            Answer a = self->state_->dispatcher.run(*call);
            self->record_.tally = tally;
            if (!call->method->runs_inline) call->session->finish_turn();
            // An inline call usually runs on the connection's own strand: answer at once.
            if (self->on_own_strand()) {
                self->write(std::move(a));
            } else {
                net::post(self->stream_.get_executor(),
                          [self, a = std::move(a)]() mutable { self->write(std::move(a)); });
            }
            self->state_->call_finished();
        };
        if (inline_call) {
            // A pure computation uses nothing of its session's between calls: it runs at
            // once, beside whatever else of the session runs.
            job();
        } else {
            session->take_turn([st = state_, job = std::move(job)]() mutable {
                net::post(st->workers, std::move(job));
            });
        }
    }

    // For requests that end before dispatch. The connection is closed after the answer, because
    // unread parts of the request may still be on the wire and would be taken for the next one.
    // received_ is set here because handle() may not have run, and the logged time is measured
    // from it.
    void answer_and_close(unsigned status, std::string message) {
        keep_alive_ = false;
        received_ = std::chrono::steady_clock::now();
        Answer a;
        a.status = status;
        a.body = error_body(message);
        write(std::move(a));
    }

    // The answer's head is written here rather than by a serializer: it is always the same few
    // fields, in this order.
    void write(Answer a) {
        busy_ = false;
        // Decided once and captured below, so what the header announces and what happens after the
        // write agree. A stopping server keeps no connection open.
        const bool keep = keep_alive_ && !closing_ && state_->accepting;
        const auto status = static_cast<http::status>(a.status);
        const auto reason =
            a.reason.empty() ? http::obsolete_reason(status) : beast::string_view(a.reason);
        head_text_.clear();
        head_text_ += "HTTP/1.1 ";
        head_text_ += std::to_string(a.status);
        head_text_ += ' ';
        head_text_.append(reason.data(), reason.size());
        head_text_ += "\r\nContent-Type: ";
        head_text_ += a.content_type;
        if (!a.pragma.empty()) {
            head_text_ += "\r\nPragma: ";
            head_text_ += a.pragma;
        }
        if (challenge_) {
            head_text_ += "\r\nWWW-Authenticate: Basic realm=\"quorvi\", charset=\"UTF-8\"";
            challenge_ = false;
        }
        if (!keep) head_text_ += "\r\nConnection: close";
        head_text_ += "\r\nContent-Length: ";
        head_text_ += std::to_string(a.body.size());
        head_text_ += "\r\n\r\n";
        // Moved after its size was written: an answer to HEAD announces the length of the body it
        // leaves out.
        body_text_ = std::move(a.body);
        if (head_) body_text_.clear();
        log_request(a.status);
        // The buffers only point at head_text_ and body_text_, so neither may change until the
        // write completes.
        const std::array<net::const_buffer, 2> buffers{net::buffer(head_text_),
                                                       net::buffer(body_text_)};
        set_deadline(Phase::Write, state_->write_timeout.load());
        net::async_write(
            stream_, buffers,
            [self = this->shared_from_this(), keep](beast::error_code ec, std::size_t) {
                // Released, not cleared: a large answer's buffer would stay with an idle
                // keep-alive connection until its next request. (Assigning an empty string
                // keeps the buffer.)
                std::string().swap(self->body_text_);
                if (ec || !keep) return self->close();
                self->read_header();
            });
    }

    // Counted and logged as the answer leaves: its size is known, and a client that hangs up
    // meanwhile does not make the call disappear from the log.
    void log_request(unsigned status) {
        record_.status = status;
        record_.bytes_in = bytes_in_;
        record_.bytes_out = head_text_.size() + body_text_.size();
        // From the request's arrival in full to the start of the answer, so waiting for a turn and
        // running the method count but sending does not.
        record_.took = std::chrono::steady_clock::now() - received_;
        finish_request(record_, session_id_);
        record_ = {};
        session_id_.clear();
        bytes_in_ = 0;
    }

    // May run more than once, as when stop() closes what a write error already closed; errors are
    // ignored and the later calls change nothing.
    void close() {
        closed_ = true;
        phase_ = Phase::None;
        // Ends the pending wait, whose handler holds a reference that would otherwise keep the
        // connection alive until the timer expired.
        deadline_.cancel();
        // A TLS connection is closed without its closing alert: every answer carries its
        // length, so the client knows it had all of it.
        beast::error_code ignored;
        socket().shutdown(tcp::socket::shutdown_send, ignored);
        socket().close(ignored);
    }

    tcp::socket& socket() { return beast::get_lowest_layer(stream_).socket(); }

    std::string peer_text() {
        beast::error_code ec;
        const auto peer = socket().remote_endpoint(ec);
        if (ec) return "a client";
        auto a = peer.address();
        if (a.is_v6() && a.to_v6().is_v4_mapped())
            a = net::ip::make_address_v4(net::ip::v4_mapped, a.to_v6());
        return a.to_string();
    }

    std::shared_ptr<HttpServer::State> state_;
    Stream stream_;
    net::steady_timer deadline_;
    Phase phase_ = Phase::None;
    // While a phase is timed, deadline_at_ is when it must end and timer_wake_ when the timer
    // fires; the second may be earlier, never later.
    std::chrono::steady_clock::time_point deadline_at_{};
    std::chrono::steady_clock::time_point timer_wake_{};
    bool timer_armed_ = false;
    bool timed_out_ = false;
    bool closed_ = false;
    std::string head_text_;
    std::string body_text_;
    static constexpr std::uint64_t kLargestBodyRead = 1 << 20;
    static constexpr std::size_t kKeptBuffer = 16 * 1024;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    bool keep_alive_ = true;
    bool head_ = false;
    bool busy_ = false;
    bool closing_ = false;
    // The request being served, for its log line and figures.
    std::uint64_t bytes_in_ = 0;
    std::chrono::steady_clock::time_point received_{};
    ops::RequestRecord record_;
    std::string session_id_;  // shortened
    bool challenge_ = false;  // the answer asks for credentials
};

void HttpServer::State::refuse(tcp::socket socket) {
    ops::metrics().connection_refused();
    static ops::LogThrottle throttle(std::chrono::seconds(10));
    if (std::uint64_t held = 0; throttle.pass(held)) {
        ops::log(ops::LogLevel::Warning,
                 "refused a connection: " + std::to_string(settings.max_connections) +
                     " connections open (MaxConnections)" +
                     (held > 0 ? "; " + std::to_string(held) + " more refused since the last line"
                               : std::string()));
    }
    // Built once and static, so the buffer stays valid for as long as any write of it runs.
    static const std::string kRefusal = [] {
        const std::string body = error_body("Too many connections; try again later");
        return "HTTP/1.1 503 Service Unavailable\r\nContent-Type: " + std::string(kJson) +
               "\r\nContent-Length: " + std::to_string(body.size()) +
               "\r\nConnection: close\r\n\r\n" + body;
    }();
    auto s = std::make_shared<tcp::socket>(std::move(socket));
    net::async_write(*s, net::buffer(kRefusal), [s](beast::error_code, std::size_t) {
        beast::error_code ignored;
        s->shutdown(tcp::socket::shutdown_send, ignored);
        s->close(ignored);
    });
}

template <class Conn, class... Args>
void HttpServer::State::serve(Args&&... args) {
    auto conn = std::make_shared<Conn>(shared_from_this(), std::forward<Args>(args)...);
    {
        std::lock_guard lock(mutex);
        // Weak pointers do not keep connections alive; the dead ones are dropped at each new
        // connection so the list does not grow with every client served.
        std::erase_if(connections, [](auto& w) { return w.expired(); });
        connections.push_back(conn);
    }
    conn->start();
}

void HttpServer::State::accept(std::shared_ptr<tcp::acceptor> acceptor) {
    auto& a = *acceptor;
    a.async_accept(net::make_strand(loop_for_connection()),
                   [self = this->shared_from_this(), acceptor = std::move(acceptor)](
                       beast::error_code ec, tcp::socket socket) {
                       if (ec == net::error::operation_aborted || !self->accepting) return;
                       if (ec) {
                           // Out of descriptors or a transient failure: pause rather than spin.
                           ops::log(ops::LogLevel::Error, "accept failed: " + ec.message());
                           auto timer = std::make_shared<net::steady_timer>(
                               self->ioc(), std::chrono::milliseconds(100));
                           timer->async_wait([self, timer, acceptor](beast::error_code) {
                               if (self->accepting) self->accept(acceptor);
                           });
                           return;
                       }
                       if (self->open.load() >= self->max_connections.load()) {
                           self->refuse(std::move(socket));
                       } else {
                           socket.set_option(tcp::no_delay(true), ec);
                           if (self->tls) {
                               self->serve<Connection<TlsStream>>(std::move(socket), *self->tls);
                           } else {
                               self->serve<Connection<PlainStream>>(std::move(socket));
                           }
                       }
                       if (self->accepting) self->accept(acceptor);
                   });
}

HttpServer::HttpServer(Dispatcher& dispatcher, HttpSettings settings)
    : state_(std::make_shared<State>(dispatcher, settings)) {
    for (auto& loop : state_->loops)
        state_->threads.emplace_back([l = loop.get()] { l->ioc.run(); });
}

HttpServer::~HttpServer() {
    stop(std::chrono::milliseconds(0));
    // Running methods finish and post their answers; then the network threads run every
    // handler left (all of them fail fast on closed sockets) and return. Stopping the
    // io_context instead would strand handlers that keep the state alive.
    state_->workers.join();
    for (auto& loop : state_->loops) loop->work.reset();
    for (auto& t : state_->threads) t.join();
}

void HttpServer::start(unsigned short port) {
    std::lock_guard lock(state_->mutex);
    if (!state_->acceptors.empty()) return;
    // Loaded on the first start only: a later start keeps what apply() set since.
    if (!state_->tls && state_->settings.protection.tls())
        state_->tls = tls_context(state_->settings.protection);
    if (!state_->access_loaded) {
        state_->set_access(access_of(state_->settings.protection));
        state_->access_loaded = true;
    }
    auto acceptor = std::make_shared<tcp::acceptor>(state_->ioc());
    beast::error_code ec;
    // One dual-stack socket covers every local address, IPv4 and IPv6.
    acceptor->open(tcp::v6(), ec);
    if (!ec) {
        acceptor->set_option(net::ip::v6_only(false), ec);
        if (!ec) acceptor->set_option(net::socket_base::reuse_address(true), ec);
        if (!ec) acceptor->bind(tcp::endpoint(net::ip::address_v6::any(), port), ec);
    }
    if (ec && ec != net::error::address_in_use) {
        acceptor = std::make_shared<tcp::acceptor>(state_->ioc());
        ec = {};
        acceptor->open(tcp::v4(), ec);
        if (!ec) acceptor->set_option(net::socket_base::reuse_address(true), ec);
        if (!ec) acceptor->bind(tcp::endpoint(net::ip::address_v4::any(), port), ec);
    }
    if (!ec) acceptor->listen(net::socket_base::max_listen_connections, ec);
    if (ec) {
        throw std::system_error(ec, "Could not bind socket on port " + std::to_string(port));
    }
    state_->bound_port = acceptor->local_endpoint().port();
    state_->accepting = true;
    state_->acceptors.push_back(std::move(acceptor));
    for (auto& a : state_->acceptors) {
        net::post(state_->ioc(), [s = state_, a] { s->accept(a); });
    }
}

void HttpServer::stop(std::chrono::milliseconds grace) {
    std::vector<std::shared_ptr<ConnectionBase>> conns;
    {
        std::lock_guard lock(state_->mutex);
        state_->accepting = false;
        for (auto& a : state_->acceptors) {
            // Closed on its own thread: the acceptor may be inside an accept handler.
            net::post(state_->ioc(), [shared = std::move(a)] {
                beast::error_code ignored;
                shared->close(ignored);
            });
        }
        state_->acceptors.clear();
        state_->bound_port = 0;
        for (auto& w : state_->connections) {
            if (auto c = w.lock()) conns.push_back(std::move(c));
        }
        state_->connections.clear();
    }
    for (auto& c : conns) c->close_when_idle();
    {
        std::unique_lock lock(state_->calls_mutex);
        state_->draining = true;
        state_->calls_done.wait_for(lock, grace, [&] { return state_->calls.load() == 0; });
        state_->draining = false;
    }
    for (auto& c : conns) c->close_now();
}

// Changes only the limits, timeouts and access rules; the port, the thread counts, the header
// limit and TLS stay as started. Connections already open meet the new values at their next
// request or deadline.
void HttpServer::apply(const HttpSettings& settings) {
    // Done first, because loading the users file may throw, and then nothing has been changed.
    auto access = access_of(settings.protection);
    state_->max_body = settings.max_body;
    state_->max_connections = settings.max_connections;
    state_->header_timeout = settings.header_timeout;
    state_->body_timeout = settings.body_timeout;
    state_->write_timeout = settings.write_timeout;
    std::lock_guard lock(state_->mutex);
    state_->set_access(std::move(access));
    // Keeps a later start() from putting the original rules back.
    state_->access_loaded = true;
}

bool HttpServer::running() const {
    return state_->accepting;
}

unsigned short HttpServer::port() const {
    std::lock_guard lock(state_->mutex);
    return state_->bound_port;
}

std::size_t HttpServer::open_connections() const {
    return state_->open.load();
}

std::size_t HttpServer::calls_in_progress() const {
    return state_->calls.load();
}

}  // namespace quorvi::transport
