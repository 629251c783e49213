#include "http_server.h"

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

// GCC 12 sees Beast's optional<> members as maybe-uninitialized once inlined into this file
// under the sanitizers; the warning is about the library's code, not ours.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <boost/asio.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

#include "call_log.h"
#include "log.h"

namespace quorvi::transport {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

class Connection;

struct HttpServer::State : std::enable_shared_from_this<HttpServer::State> {
    State(Dispatcher& d, HttpSettings s)
        : dispatcher(d), settings(s), work(net::make_work_guard(ioc)), workers(s.workers) {}

    Dispatcher& dispatcher;
    const HttpSettings settings;
    net::io_context ioc;
    net::executor_work_guard<net::io_context::executor_type> work;
    std::vector<std::thread> threads;
    net::thread_pool workers;

    std::mutex mutex;  // guards acceptors, connections, port, accepting
    std::vector<std::shared_ptr<tcp::acceptor>> acceptors;
    std::list<std::weak_ptr<Connection>> connections;
    unsigned short bound_port = 0;
    std::atomic<bool> accepting{false};

    std::atomic<std::size_t> open{0};
    std::mutex calls_mutex;
    std::condition_variable calls_done;
    std::size_t calls = 0;

    // Each pending accept owns its acceptor, so a stop on another thread cannot free it under
    // a handler that is about to accept again.
    void accept(std::shared_ptr<tcp::acceptor> acceptor);
    void refuse(tcp::socket socket);
    void call_started() {
        std::lock_guard lock(calls_mutex);
        ++calls;
    }
    void call_finished() {
        std::lock_guard lock(calls_mutex);
        if (--calls == 0) calls_done.notify_all();
    }
};

namespace {

const char* kJson = "application/json; charset=UTF-8";

std::string error_body(std::string_view message) {
    return "{\"error\":\"" + std::string(message) + "\"}";
}

}  // namespace

class Connection : public std::enable_shared_from_this<Connection> {
  public:
    Connection(std::shared_ptr<HttpServer::State> state, tcp::socket socket)
        : state_(std::move(state)), stream_(std::move(socket)), deadline_(stream_.get_executor()) {
        ++state_->open;
    }
    ~Connection() { --state_->open; }

    void start() { read_header(); }

    // Closes the connection unless a call of it is running: that one answers first.
    void close_when_idle() {
        net::post(stream_.get_executor(), [self = shared_from_this()] {
            self->closing_ = true;
            if (!self->busy_) self->close();
        });
    }

    bool on_own_strand() {
        using Strand = net::strand<net::io_context::executor_type>;
        const auto* strand = stream_.get_executor().target<Strand>();
        return strand != nullptr && strand->running_in_this_thread();
    }

    void close_now() {
        net::post(stream_.get_executor(), [self = shared_from_this()] { self->close(); });
    }

  private:
    void read_header() {
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(state_->settings.header_limit));
        parser_->body_limit(state_->settings.max_body);
        timed_out_ = false;
        set_deadline(Phase::Read, state_->settings.header_timeout);
        http::async_read_header(stream_, buffer_, *parser_,
                                [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                                    self->bytes_in_ += n;
                                    self->on_header(ec);
                                });
    }

    void on_header(beast::error_code ec) {
        if (ec) return on_read_error(ec);
        auto& req = parser_->get();
        // A Content-Length over the body limit has already failed the header read.
        if (beast::iequals(req[http::field::expect], "100-continue")) {
            static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
            set_deadline(Phase::Write, state_->settings.write_timeout);
            net::async_write(stream_, net::buffer(kContinue.data(), kContinue.size()),
                             [self = shared_from_this()](beast::error_code wec, std::size_t) {
                                 if (wec) return self->close();
                                 self->read_body();
                             });
            return;
        }
        if (parser_->is_done()) return handle();
        read_body();
    }

    void read_body() {
        // A body of announced length is read in large pieces, not the few hundred bytes at a
        // time the buffer would otherwise grow by; the room is given back after the request.
        if (const auto length = parser_->content_length(); length && *length > buffer_.capacity())
            buffer_.reserve(static_cast<std::size_t>(
                std::min<std::uint64_t>(*length + buffer_.size(), kLargestBodyRead)));
        set_deadline(Phase::Read, state_->settings.body_timeout);
        http::async_read(stream_, buffer_, *parser_,
                         [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                             self->bytes_in_ += n;
                             if (ec) return self->on_read_error(ec);
                             self->handle();
                         });
    }

    // One timer per connection, re-armed only when it fires early or must fire sooner: setting
    // a deadline for each read and write is then a store, not a timer operation.
    enum class Phase { None, Read, Write };

    void set_deadline(Phase phase, std::chrono::milliseconds after) {
        phase_ = phase;
        deadline_at_ = std::chrono::steady_clock::now() + after;
        if (!timer_armed_ || deadline_at_ < timer_wake_) arm_timer(deadline_at_);
    }

    void arm_timer(std::chrono::steady_clock::time_point at) {
        timer_armed_ = true;
        timer_wake_ = at;
        deadline_.expires_at(at);
        deadline_.async_wait([self = shared_from_this()](beast::error_code ec) {
            if (ec == net::error::operation_aborted) return;  // moved sooner, or closed
            self->on_deadline();
        });
    }

    void on_deadline() {
        timer_armed_ = false;
        if (phase_ == Phase::None || closed_) return;
        if (std::chrono::steady_clock::now() < deadline_at_) return arm_timer(deadline_at_);
        if (phase_ == Phase::Write) return close();
        // A read that outlives its deadline is cancelled rather than closed, so the client
        // can still be told why.
        timed_out_ = true;
        beast::error_code ignored;
        stream_.socket().cancel(ignored);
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
                                             std::to_string(state_->settings.max_body) + " bytes");
        }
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
        keep_alive_ = req.keep_alive();
        const bool form =
            req[http::field::content_type].starts_with("application/x-www-form-urlencoded");
        auto prepared = state_->dispatcher.prepare(
            std::string_view(req.method_string().data(), req.method_string().size()),
            std::string_view(req.target().data(), req.target().size()),
            std::string_view(req[http::field::pragma].data(), req[http::field::pragma].size()),
            std::move(req.body()), form);
        head_ = req.method() == http::verb::head;
        if (auto* answer = std::get_if<Answer>(&prepared)) return write(std::move(*answer));

        auto call = std::make_shared<PreparedCall>(std::move(std::get<PreparedCall>(prepared)));
        record_.method = ops::metrics().method(call->method->name);
        record_.method_name = call->method->name;
        session_id_ = short_session(call->session->id());  // six characters: no allocation
        busy_ = true;
        state_->call_started();
        auto session = call->session;
        const bool inline_call = call->method->runs_inline;
        auto job = [self = shared_from_this(), call] {
            ops::CallTally& tally = ops::call_tally();
            tally = {};
            Answer a = self->state_->dispatcher.run(*call);
            self->record_.tally = tally;
            call->session->finish_turn();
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
            session->take_turn(std::move(job));
        } else {
            session->take_turn([st = state_, job = std::move(job)]() mutable {
                net::post(st->workers, std::move(job));
            });
        }
    }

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
        if (!keep) head_text_ += "\r\nConnection: close";
        head_text_ += "\r\nContent-Length: ";
        head_text_ += std::to_string(a.body.size());
        head_text_ += "\r\n\r\n";
        body_text_ = std::move(a.body);
        if (head_) body_text_.clear();
        log_request(a.status);
        const std::array<net::const_buffer, 2> buffers{net::buffer(head_text_),
                                                       net::buffer(body_text_)};
        set_deadline(Phase::Write, state_->settings.write_timeout);
        net::async_write(stream_, buffers,
                         [self = shared_from_this(), keep](beast::error_code ec, std::size_t) {
                             self->body_text_.clear();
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
        record_.took = std::chrono::steady_clock::now() - received_;
        finish_request(record_, session_id_);
        record_ = {};
        session_id_.clear();
        bytes_in_ = 0;
    }

    void close() {
        closed_ = true;
        phase_ = Phase::None;
        deadline_.cancel();
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
        stream_.socket().close(ignored);
    }

    std::shared_ptr<HttpServer::State> state_;
    beast::tcp_stream stream_;
    net::steady_timer deadline_;
    Phase phase_ = Phase::None;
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

void HttpServer::State::accept(std::shared_ptr<tcp::acceptor> acceptor) {
    auto& a = *acceptor;
    a.async_accept(
        net::make_strand(ioc), [self = shared_from_this(), acceptor = std::move(acceptor)](
                                   beast::error_code ec, tcp::socket socket) {
            if (ec == net::error::operation_aborted || !self->accepting) return;
            if (ec) {
                // Out of descriptors or a transient failure: pause rather than spin.
                ops::log(ops::LogLevel::Error, "accept failed: " + ec.message());
                auto timer =
                    std::make_shared<net::steady_timer>(self->ioc, std::chrono::milliseconds(100));
                timer->async_wait([self, timer, acceptor](beast::error_code) {
                    if (self->accepting) self->accept(acceptor);
                });
                return;
            }
            if (self->open.load() >= self->settings.max_connections) {
                self->refuse(std::move(socket));
            } else {
                socket.set_option(tcp::no_delay(true), ec);
                auto conn = std::make_shared<Connection>(self, std::move(socket));
                {
                    std::lock_guard lock(self->mutex);
                    std::erase_if(self->connections, [](auto& w) { return w.expired(); });
                    self->connections.push_back(conn);
                }
                conn->start();
            }
            if (self->accepting) self->accept(acceptor);
        });
}

HttpServer::HttpServer(Dispatcher& dispatcher, HttpSettings settings)
    : state_(std::make_shared<State>(dispatcher, settings)) {
    const unsigned n = std::max(1u, settings.io_threads);
    for (unsigned i = 0; i < n; ++i)
        state_->threads.emplace_back([s = state_.get()] { s->ioc.run(); });
}

HttpServer::~HttpServer() {
    stop(std::chrono::milliseconds(0));
    // Running methods finish and post their answers; then the network threads run every
    // handler left (all of them fail fast on closed sockets) and return. Stopping the
    // io_context instead would strand handlers that keep the state alive.
    state_->workers.join();
    state_->work.reset();
    for (auto& t : state_->threads) t.join();
}

void HttpServer::start(unsigned short port) {
    std::lock_guard lock(state_->mutex);
    if (!state_->acceptors.empty()) return;
    auto acceptor = std::make_shared<tcp::acceptor>(state_->ioc);
    beast::error_code ec;
    // One dual-stack socket covers every local address, IPv4 and IPv6.
    acceptor->open(tcp::v6(), ec);
    if (!ec) {
        acceptor->set_option(net::ip::v6_only(false), ec);
        if (!ec) acceptor->set_option(net::socket_base::reuse_address(true), ec);
        if (!ec) acceptor->bind(tcp::endpoint(net::ip::address_v6::any(), port), ec);
    }
    if (ec && ec != net::error::address_in_use) {
        acceptor = std::make_shared<tcp::acceptor>(state_->ioc);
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
        net::post(state_->ioc, [s = state_, a] { s->accept(a); });
    }
}

void HttpServer::stop(std::chrono::milliseconds grace) {
    std::vector<std::shared_ptr<Connection>> conns;
    {
        std::lock_guard lock(state_->mutex);
        state_->accepting = false;
        for (auto& a : state_->acceptors) {
            // Closed on its own thread: the acceptor may be inside an accept handler.
            net::post(state_->ioc, [shared = std::move(a)] {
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
        state_->calls_done.wait_for(lock, grace, [&] { return state_->calls == 0; });
    }
    for (auto& c : conns) c->close_now();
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
    std::lock_guard lock(state_->calls_mutex);
    return state_->calls;
}

}  // namespace quorvi::transport
