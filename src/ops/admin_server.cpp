/*
 * Serves the operator's HTTP pages from one io_context run by a single thread, with a second
 * thread for database checks that may block. AdminServer owns a shared State; its accept loop
 * makes an AdminConnection for each socket, which reads a request, answers it and reads the next
 * while keep-alive holds. Most targets are answered at once by State::answer, while /ready waits
 * for the Prober or a timer, whichever comes first. A timer on the same io_context feeds the
 * history. Other threads reach sockets, acceptor and sampler by posting to their executors, and
 * the mutex guards what start, stop and port share with the accept loop.
 */
#include "ops/admin_server.h"

#include <condition_variable>
#include <list>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "transport/beast.h"

extern const char* const kStatusPageFiles[];

namespace quorvi::ops {

std::string_view status_page_html() {
    return kStatusPageFiles[0];
}

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

namespace {

// The timer's message in handle() says "within a second", so the two must change together.
constexpr auto kReadyLimit = std::chrono::seconds(1);
// Set anew for each read and each write, so it limits a single request or response and not the
// life of the connection.
constexpr auto kIdleLimit = std::chrono::seconds(30);

// Runs the database check on a thread of its own, so a check that hangs (a network that
// drops packets) costs /ready its one second and never an admin thread.
class Prober {
  public:
    using Done = std::function<void(const std::string& why_not)>;

    explicit Prober(std::function<std::string()> check)
        : check_(std::move(check)), thread_([this] { loop(); }) {}
    ~Prober() { shut_down(); }

    // done runs on the prober's thread with the outcome of a check begun after this call
    // (empty: the database answered), or with a reason at shutdown.
    void ask(Done done) {
        {
            std::lock_guard lock(mutex_);
            if (!quitting_) {
                waiting_.push_back(std::move(done));
                cv_.notify_all();
                return;
            }
        }
        // Runs on the caller's own thread and outside the lock, so the callback may call back into
        // the prober without a deadlock.
        done("the server is stopping");
    }

    // Waits for a running check, then answers whoever still waits.
    void shut_down() {
        {
            std::lock_guard lock(mutex_);
            if (quitting_) return;
            quitting_ = true;
        }
        cv_.notify_all();
        // The join comes before the loop below. With the thread gone and ask() refusing newcomers,
        // nothing else touches waiting_, so it is read without the lock.
        thread_.join();
        for (auto& d : waiting_) d("the server is stopping");
        waiting_.clear();
    }

  private:
    void loop() {
        std::unique_lock lock(mutex_);
        for (;;) {
            cv_.wait(lock, [&] { return quitting_ || !waiting_.empty(); });
            // Quitting wins over waiting callers; they are left in waiting_ for shut_down to
            // answer.
            if (quitting_) return;
            // Those who asked before the check began; later ones wait for the next.
            std::vector<Done> covered;
            covered.swap(waiting_);
            // The check and the callbacks run unlocked, so ask() can queue newcomers meanwhile and
            // shut_down can set its flag.
            lock.unlock();
            // Stays in place when no check was supplied, and since only an empty text means ready,
            // /ready then answers 503.
            std::string why = "no database check";
            try {
                if (check_) why = check_();
            } catch (const std::exception& e) {
                why = e.what();
            }
            for (auto& d : covered) d(why);
            lock.lock();
        }
    }

    std::function<std::string()> check_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<Done> waiting_;
    bool quitting_ = false;
    // Declared last because the thread starts in loop() as soon as it is constructed, and loop()
    // uses the members above.
    std::thread thread_;
};

}  // namespace

struct AdminServer::State : std::enable_shared_from_this<AdminServer::State> {
    explicit State(AdminSources s)
        : sources(std::move(s)),
          work(net::make_work_guard(ioc)),
          prober(sources.database_check),
          history(sources.history_interval, std::chrono::system_clock::now(), metrics().totals()),
          sampler(ioc) {}

    AdminSources sources;
    net::io_context ioc;
    // Keeps run() from returning while no handler is pending; the destructor resets it so that the
    // thread can end.
    net::executor_work_guard<net::io_context::executor_type> work;
    std::vector<std::thread> threads;
    Prober prober;

    std::mutex mutex;  // guards acceptor, connections, port
    std::shared_ptr<tcp::acceptor> acceptor;
    // Weak, so the list lets stop() reach open streams without keeping finished connections alive.
    std::list<std::weak_ptr<beast::tcp_stream>> connections;
    unsigned short bound_port = 0;

    History history;
    net::steady_timer sampler;  // sampler and sampling only on the listener's thread
    bool sampling = true;

    Gauges gauges() const { return sources.gauges ? sources.gauges() : Gauges{}; }
    // Takes a sample when the timer ends, on the interval's grid so samples do not drift.
    void sample_next(std::chrono::steady_clock::time_point due);
    void accept(std::shared_ptr<tcp::acceptor> a);
    http::response<http::string_body> answer(const http::request<http::string_body>& req);
    http::response<http::string_body> ready_answer(const http::request<http::string_body>& req,
                                                   const std::string& why_not);
};

namespace {

// Nothing owns a connection but its pending handlers, each holding a shared pointer to it. When
// close() is reached and no read, write, timer or database check still refers to it, it is
// destroyed.
class AdminConnection : public std::enable_shared_from_this<AdminConnection> {
  public:
    AdminConnection(std::shared_ptr<AdminServer::State> state, tcp::socket socket)
        : state_(std::move(state)),
          stream_(std::make_shared<beast::tcp_stream>(std::move(socket))) {}

    std::weak_ptr<beast::tcp_stream> stream() const { return stream_; }

    void read() {
        // A parser serves one message only, so each request gets a new one. buffer_ is kept, since
        // it may already hold the start of the next request.
        parser_.emplace();
        parser_->header_limit(8 * 1024);
        parser_->body_limit(4 * 1024);
        stream_->expires_after(kIdleLimit);
        http::async_read(*stream_, buffer_, *parser_,
                         [self = shared_from_this()](beast::error_code ec, std::size_t) {
                             // The end of the stream, a timeout and a message over the limits all
                             // come here, and the connection closes without a response.
                             if (ec) return self->close();
                             self->handle();
                         });
    }

  private:
    void handle() {
        auto req = parser_->release();
        std::string_view target(req.target().data(), req.target().size());
        const bool reading = req.method() == http::verb::get || req.method() == http::verb::head;
        // The query string is ignored. A /ready with another verb also goes to answer(), which
        // gives it the 405.
        if (target.substr(0, target.find('?')) != "/ready" || !reading)
            return write(state_->answer(req));
        // The database check runs elsewhere; whichever comes first, its outcome or the
        // second's end, answers.
        auto answered = std::make_shared<std::atomic<bool>>(false);
        auto timer = std::make_shared<net::steady_timer>(stream_->get_executor(), kReadyLimit);
        auto head = std::make_shared<http::request<http::string_body>>(std::move(req));
        // Called by both the timer and the prober. The first call flips the flag and writes; the
        // later one sees true and returns, so one request never gets two responses. The copy held
        // by the prober keeps the connection alive until its check ends, even after the timer has
        // answered.
        auto finish = [self = shared_from_this(), answered, timer, head](std::string why) {
            if (answered->exchange(true)) return;
            timer->cancel();
            metrics().ready_checked();
            self->write(self->state_->ready_answer(*head, why));
        };
        timer->async_wait([finish](beast::error_code ec) {
            // Cancelling the timer also runs this handler, with operation_aborted, which must not
            // count as a timeout.
            if (ec != net::error::operation_aborted)
                finish("the database did not answer within a second");
        });
        // The outcome arrives on the prober's thread, or on this one at shutdown, so it is posted
        // to the stream's executor, where the socket is used.
        state_->prober.ask([finish, ex = stream_->get_executor()](const std::string& why) {
            net::post(ex, [finish, why] { finish(why); });
        });
    }

    void write(http::response<http::string_body> res) {
        // async_write only refers to the message, so the member holds it until the handler has
        // run.
        response_ = std::make_shared<http::response<http::string_body>>(std::move(res));
        stream_->expires_after(kIdleLimit);
        http::async_write(*stream_, *response_,
                          [self = shared_from_this()](beast::error_code ec, std::size_t) {
                              // Read before the response is released, because the decision is
                              // stored in the message itself.
                              const bool keep = self->response_->keep_alive();
                              self->response_.reset();
                              if (ec || !keep) return self->close();
                              self->read();
                          });
    }

    void close() {
        beast::error_code ignored;
        stream_->socket().shutdown(tcp::socket::shutdown_send, ignored);
        stream_->close();
    }

    std::shared_ptr<AdminServer::State> state_;
    std::shared_ptr<beast::tcp_stream> stream_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    std::shared_ptr<http::response<http::string_body>> response_;
};

}  // namespace

namespace {

constexpr std::string_view kText = "text/plain; charset=utf-8";

http::response<http::string_body> reply(const http::request<http::string_body>& req, http::status s,
                                        std::string_view type, std::string body) {
    http::response<http::string_body> res;
    res.version(req.version());
    // Must follow version(): whether keep-alive needs a Connection header depends on the HTTP
    // version.
    res.keep_alive(req.keep_alive());
    res.set(http::field::cache_control, "no-store");
    res.result(s);
    res.set(http::field::content_type, beast::string_view(type.data(), type.size()));
    res.body() = std::move(body);
    res.prepare_payload();
    // The body is cleared only after prepare_payload has set the length, so HEAD on /health still
    // reports Content-Length 3 for "ok\n" but sends no body.
    if (req.method() == http::verb::head) res.body().clear();
    return res;
}

}  // namespace

http::response<http::string_body> AdminServer::State::ready_answer(
    const http::request<http::string_body>& req, const std::string& why_not) {
    if (why_not.empty()) return reply(req, http::status::ok, kText, "ready\n");
    return reply(req, http::status::service_unavailable, kText, "not ready: " + why_not + "\n");
}

http::response<http::string_body> AdminServer::State::answer(
    const http::request<http::string_body>& req) {
    if (req.method() != http::verb::get && req.method() != http::verb::head) {
        auto res = reply(req, http::status::method_not_allowed, kText, "GET or HEAD only\n");
        res.set(http::field::allow, "GET, HEAD");
        return res;
    }
    std::string_view target(req.target().data(), req.target().size());
    target = target.substr(0, target.find('?'));
    if (target == "/metrics") {
        return reply(req, http::status::ok, "text/plain; version=0.0.4; charset=utf-8",
                     metrics().prometheus(gauges()));
    }
    if (target == "/health") return reply(req, http::status::ok, kText, "ok\n");
    if (target == "/status.json") {
        return reply(req, http::status::ok, "application/json", metrics().status_json(gauges()));
    }
    if (target == "/history.json") {
        return reply(req, http::status::ok, "application/json",
                     history.json(std::chrono::system_clock::now()));
    }
    if (target == "/" || target == "/index.html") {
        return reply(req, http::status::ok, "text/html; charset=utf-8",
                     std::string(status_page_html()));
    }
    return reply(req, http::status::not_found, kText, "not found\n");
}

void AdminServer::State::sample_next(std::chrono::steady_clock::time_point due) {
    sampler.expires_at(due);
    sampler.async_wait([self = shared_from_this(), due](beast::error_code ec) {
        // The flag is needed besides the error code: a timer that has already expired may have its
        // handler queued with success, and cancel() no longer changes that.
        if (ec || !self->sampling) return;
        self->history.sample(std::chrono::system_clock::now(), metrics().totals(), self->gauges());
        // After the machine slept, start again from now rather than catch up at once.
        const auto now = std::chrono::steady_clock::now();
        const auto next = due + self->history.interval();
        // With a 5 s interval and a sample due at 10 s, a handler run at 10.2 s sets the next for
        // 15 s. Run at 23 s, it finds 15 s already past and sets 28 s.
        self->sample_next(next > now ? next : now + self->history.interval());
    });
}

void AdminServer::State::accept(std::shared_ptr<tcp::acceptor> a) {
    // Taken before the capture below moves `a`, so the call does not rest on a pointer that has
    // been emptied.
    auto& ref = *a;
    ref.async_accept(net::make_strand(ioc), [self = shared_from_this(), a = std::move(a)](
                                                beast::error_code ec, tcp::socket socket) {
        // A closed acceptor ends the loop. Any other accept error only loses that one connection,
        // and the next accept is started.
        if (ec == net::error::operation_aborted || !a->is_open()) return;
        if (!ec) {
            auto conn = std::make_shared<AdminConnection>(self, std::move(socket));
            {
                std::lock_guard lock(self->mutex);
                // Entries of finished connections are dropped on each accept, which keeps the list
                // from growing with every client ever served.
                std::erase_if(self->connections, [](auto& w) { return w.expired(); });
                self->connections.push_back(conn->stream());
            }
            conn->read();
        }
        self->accept(a);
    });
}

AdminServer::AdminServer(AdminSources sources)
    : state_(std::make_shared<State>(std::move(sources))) {
    // Cannot move into State's constructor: shared_from_this needs a shared_ptr that already owns
    // the object. It also comes before the thread starts, so nothing else uses the sampler yet.
    state_->sample_next(std::chrono::steady_clock::now() + state_->history.interval());
    // A plain pointer is enough because the destructor joins this thread before letting go of
    // state_.
    state_->threads.emplace_back([s = state_.get()] { s->ioc.run(); });
}

// The order matters: the prober is shut down while the io thread still runs, since its answers are
// posted there, and the work guard goes before the join, which would otherwise never return.
AdminServer::~AdminServer() {
    stop();
    // Answers waiting for the database get theirs; then every handler left drains.
    state_->prober.shut_down();
    // The sampler belongs to the io thread, so it is stopped there. Left running, it would set
    // itself again after each sample and run() would not end.
    net::post(state_->ioc, [s = state_] {
        s->sampling = false;
        s->sampler.cancel();
    });
    state_->work.reset();
    for (auto& t : state_->threads) t.join();
}

void AdminServer::start(const std::string& address, unsigned short port) {
    beast::error_code ec;
    const auto ip = net::ip::make_address(address, ec);
    if (ec) throw std::invalid_argument("'" + address + "' is not an IP address");
    std::lock_guard lock(state_->mutex);
    // A second start while listening does nothing, even with another address or port.
    if (state_->acceptor) return;
    auto a = std::make_shared<tcp::acceptor>(state_->ioc);
    const tcp::endpoint ep(ip, port);
    a->open(ep.protocol(), ec);
    // Each step runs only if the one before succeeded, so ec still holds the first failure when it
    // is tested below.
    if (!ec) a->set_option(net::socket_base::reuse_address(true), ec);
    if (!ec) a->bind(ep, ec);
    if (!ec) a->listen(net::socket_base::max_listen_connections, ec);
    if (ec) {
        throw std::system_error(
            ec, "Could not bind the admin listener on " + address + ":" + std::to_string(port));
    }
    // Asks the socket rather than using `port`, since port 0 lets the system choose. Acceptor and
    // port are stored only after every step worked, so a failed start can be tried again.
    state_->bound_port = a->local_endpoint().port();
    state_->acceptor = a;
    net::post(state_->ioc, [s = state_, a] { s->accept(a); });
}

void AdminServer::stop() {
    std::lock_guard lock(state_->mutex);
    if (state_->acceptor) {
        // Moving the pointer out leaves state_->acceptor null, which makes a second stop harmless
        // and lets start() listen again.
        net::post(state_->ioc, [a = std::move(state_->acceptor)] {
            beast::error_code ignored;
            a->close(ignored);
        });
    }
    for (auto& w : state_->connections) {
        if (auto s = w.lock()) {
            // Closing on the stream's own executor makes its pending read or write finish with an
            // error, and that releases the connection.
            net::post(s->get_executor(), [s] { s->close(); });
        }
    }
    state_->connections.clear();
    state_->bound_port = 0;
}

unsigned short AdminServer::port() const {
    std::lock_guard lock(state_->mutex);
    // Zero when nothing is listening.
    return state_->bound_port;
}

}  // namespace quorvi::ops
