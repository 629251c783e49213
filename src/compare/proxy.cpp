#include "compare/proxy.h"

#include <fstream>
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

struct Proxy::State {
    State(ProxySettings s, Report& r, Shadow& sh, std::function<ProxyFigures()> f)
        : settings(std::move(s)), report(r), shadow(sh), figures(std::move(f)) {}

    ProxySettings settings;
    Report& report;
    Shadow& shadow;
    std::function<ProxyFigures()> figures;

    net::io_context ioc;
    std::optional<net::executor_work_guard<net::io_context::executor_type>> work;
    std::vector<std::thread> threads;
    std::optional<tcp::acceptor> acceptor;
    std::optional<tcp::acceptor> admin;
    tcp::resolver::results_type primary;
    std::atomic<std::size_t> connections{0};  // the clients'
    std::atomic<std::uint64_t> other{0};
    // What closes each open connection, clients' and operator's, for stop().
    std::mutex closers_mutex;
    std::map<std::uint64_t, std::function<void()>> closers;
    std::uint64_t next_closer = 0;
    std::atomic<bool> stopping{false};
    std::atomic<unsigned> running{0};  // threads still in run()

    std::uint64_t add_closer(std::function<void()> f) {
        std::lock_guard lock(closers_mutex);
        closers.emplace(++next_closer, std::move(f));
        return next_closer;
    }
    void remove_closer(std::uint64_t id) {
        std::lock_guard lock(closers_mutex);
        closers.erase(id);
    }
    std::size_t open() {
        std::lock_guard lock(closers_mutex);
        return closers.size();
    }
    unsigned short port = 0;
    unsigned short admin_port = 0;
};

namespace {

constexpr std::uint32_t kHeaderLimit = 64 * 1024;
constexpr std::uint64_t kAnswerLimit = std::uint64_t{1} << 30;

bool closed_unread(const beast::error_code& ec) {
    return ec == http::error::end_of_stream || ec == net::error::eof ||
           ec == net::error::connection_reset || ec == net::error::broken_pipe;
}

// One client connection and the primary connection that serves it.
class Relay : public std::enable_shared_from_this<Relay> {
  public:
    Relay(std::shared_ptr<Proxy::State> st, tcp::socket socket)
        : st_(std::move(st)), client_(std::move(socket)), upstream_(client_.get_executor()) {
        ++st_->connections;
    }
    ~Relay() {
        --st_->connections;
        st_->remove_closer(closer_);
    }

    void start() {
        closer_ = st_->add_closer([weak = weak_from_this()] {
            if (auto self = weak.lock())
                net::post(self->client_.get_executor(), [self] { self->close(); });
        });
        read_request();
    }

  private:
    void read_request() {
        parser_.emplace();
        parser_->header_limit(kHeaderLimit);
        parser_->body_limit(st_->settings.max_body);
        client_.expires_after(st_->settings.idle_timeout);
        http::async_read(client_, client_buffer_, *parser_,
                         [self = shared_from_this()](beast::error_code ec, std::size_t) {
                             self->on_request(ec);
                         });
    }

    void on_request(beast::error_code ec) {
        if (ec) return close();
        request_ = parser_->release();
        parser_.reset();
        method_.clear();
        compared_ = false;
        retried_ = false;
        const auto verb = request_.method_string();
        const auto target = request_.target();
        const auto t = transport::parse_rest_target(std::string_view(verb.data(), verb.size()),
                                                    std::string_view(target.data(), target.size()));
        if (t.kind == transport::RestTarget::Kind::Call && t.class_name == "TSM" &&
            st_->report.seen(t.method)) {
            method_ = t.method;
            compared_ = st_->shadow.wanted(method_, 0);
        } else {
            st_->other.fetch_add(1, std::memory_order_relaxed);
        }
        forward();
    }

    void forward() {
        if (upstream_open_) {
            reused_ = true;
            return write_upstream();
        }
        reused_ = false;
        upstream_.expires_after(st_->settings.primary_timeout);
        upstream_.async_connect(
            st_->primary, [self = shared_from_this()](beast::error_code ec, const tcp::endpoint&) {
                if (ec) return self->primary_failed("cannot connect: " + ec.message());
                beast::error_code ignored;
                self->upstream_.socket().set_option(tcp::no_delay(true), ignored);
                self->upstream_open_ = true;
                self->write_upstream();
            });
    }

    void write_upstream() {
        upstream_.expires_after(st_->settings.primary_timeout);
        http::async_write(upstream_, request_,
                          [self = shared_from_this()](beast::error_code ec, std::size_t) {
                              if (ec) return self->upstream_lost(ec, true);
                              self->read_upstream();
                          });
    }

    void read_upstream() {
        answer_parser_.emplace();
        answer_parser_->header_limit(kHeaderLimit);
        answer_parser_->body_limit(kAnswerLimit);
        if (request_.method() == http::verb::head) answer_parser_->skip(true);
        http::async_read(upstream_, upstream_buffer_, *answer_parser_,
                         [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                             if (ec) return self->upstream_lost(ec, n == 0);
                             self->answer();
                         });
    }

    // A kept connection that the primary closed while it was idle took nothing of the
    // request: it is sent again once, on a new connection.
    void upstream_lost(beast::error_code ec, bool nothing_read) {
        close_upstream();
        if (st_->stopping) return close();
        if (reused_ && !retried_ && nothing_read && closed_unread(ec)) {
            retried_ = true;
            return forward();
        }
        primary_failed(ec == beast::error::timeout ? "no answer in time" : ec.message());
    }

    void answer() {
        answer_ = answer_parser_->release();
        answer_parser_.reset();
        client_.expires_after(st_->settings.primary_timeout);
        http::async_write(
            client_, answer_,
            [self = shared_from_this()](beast::error_code ec, std::size_t) { self->answered(ec); });
    }

    void answered(beast::error_code ec) {
        const bool keep = !ec && answer_.keep_alive() && request_.keep_alive();
        if (!answer_.keep_alive()) close_upstream();
        if (compared_) hand_over();
        if (!keep) return close();
        read_request();
    }

    void hand_over() {
        ShadowCall call;
        call.method = method_;
        call.verb = std::string(request_.method_string());
        call.target = std::string(request_.target());
        call.pragma = std::string(request_[http::field::pragma]);
        call.content_type = std::string(request_[http::field::content_type]);
        call.body = std::move(request_.body());
        call.status = answer_.result_int();
        call.answer_pragma = std::string(answer_[http::field::pragma]);
        call.answer_body = std::move(answer_.body());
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
        beast::error_code ignored;
        upstream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
        upstream_.close();
        upstream_open_ = false;
        upstream_buffer_.clear();
    }

    void close() {
        beast::error_code ignored;
        client_.socket().shutdown(tcp::socket::shutdown_send, ignored);
        client_.close();
        close_upstream();
    }

    std::shared_ptr<Proxy::State> st_;
    std::uint64_t closer_ = 0;
    beast::tcp_stream client_;
    beast::tcp_stream upstream_;
    bool upstream_open_ = false;
    bool reused_ = false;
    bool retried_ = false;
    beast::flat_buffer client_buffer_;
    beast::flat_buffer upstream_buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    http::request<http::string_body> request_;
    std::optional<http::response_parser<http::string_body>> answer_parser_;
    http::response<http::string_body> answer_;
    std::string method_;
    bool compared_ = false;
};

std::pair<std::filesystem::path, std::filesystem::path> write_files(const Proxy::State& st) {
    const ProxyFigures f = st.figures();
    const auto dir = st.settings.report_dir;
    std::filesystem::create_directories(dir);
    auto put = [&](const std::string& name, const std::string& text) {
        const auto path = dir / name;
        const auto part = dir / (name + ".part");
        {
            std::ofstream out(part, std::ios::binary | std::ios::trunc);
            out << text;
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
        : st_(std::move(st)), stream_(std::move(socket)) {}
    ~AdminRelay() { st_->remove_closer(closer_); }

    void start() {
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
        stream_.expires_after(std::chrono::seconds(30));
        http::async_read(stream_, buffer_, request_,
                         [self = shared_from_this()](beast::error_code ec, std::size_t) {
                             if (ec) return;
                             self->respond();
                         });
    }

  private:
    void respond() {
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
        if (path == "/report" && request_.method() == http::verb::post) {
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
            res->content_length(res->body().size());
            res->body().clear();
        } else {
            res->prepare_payload();
        }
        http::async_write(stream_, *res,
                          [self = shared_from_this(), res](beast::error_code ec, std::size_t) {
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

template <class Conn>
void accept_loop(const std::shared_ptr<Proxy::State>& st, tcp::acceptor& acceptor, bool limited) {
    acceptor.async_accept(
        net::make_strand(st->ioc), [st, &acceptor, limited](beast::error_code ec, tcp::socket s) {
            if (ec == net::error::operation_aborted || !acceptor.is_open()) return;
            if (!ec) {
                if (st->stopping ||
                    (limited && st->connections.load() >= st->settings.max_connections)) {
                    beast::error_code ignored;
                    s.close(ignored);
                } else {
                    beast::error_code ignored;
                    s.set_option(tcp::no_delay(true), ignored);
                    std::make_shared<Conn>(st, std::move(s))->start();
                }
            }
            accept_loop<Conn>(st, acceptor, limited);
        });
}

void listen(tcp::acceptor& a, const tcp::endpoint& at) {
    a.open(at.protocol());
    a.set_option(net::socket_base::reuse_address(true));
    a.bind(at);
    a.listen(net::socket_base::max_listen_connections);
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
    tcp::resolver resolver(st.ioc);
    st.primary = resolver.resolve(st.settings.primary.host, st.settings.primary.port);
    st.acceptor.emplace(st.ioc);
    listen(*st.acceptor, tcp::endpoint(net::ip::make_address(st.settings.listen_address), port));
    st.port = st.acceptor->local_endpoint().port();
    if (admin || admin_port != 0) {
        st.admin.emplace(st.ioc);
        listen(*st.admin,
               tcp::endpoint(net::ip::make_address(st.settings.admin_address), admin_port));
        st.admin_port = st.admin->local_endpoint().port();
        accept_loop<AdminRelay>(state_, *st.admin, false);
    }
    accept_loop<Relay>(state_, *st.acceptor, true);
    st.work.emplace(st.ioc.get_executor());
    const unsigned n = st.settings.threads == 0 ? 1 : st.settings.threads;
    st.running = n;
    for (unsigned i = 0; i < n; ++i) {
        st.threads.emplace_back([&st] {
            st.ioc.run();
            --st.running;
        });
    }
}

// Every handler holds its connection, and every connection the state: the connections are
// closed and their handlers run to the end before the threads stop, so nothing is left behind.
void Proxy::stop() {
    auto& st = *state_;
    if (st.threads.empty()) return;
    st.stopping = true;
    net::post(st.ioc, [&st] {
        beast::error_code ignored;
        if (st.acceptor) st.acceptor->close(ignored);
        if (st.admin) st.admin->close(ignored);
    });
    std::vector<std::function<void()>> closers;
    {
        std::lock_guard lock(st.closers_mutex);
        for (auto& [id, f] : st.closers) closers.push_back(f);
    }
    for (auto& f : closers) f();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (st.open() != 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // With the connections and the listeners closed, the threads run out of work and end.
    st.work.reset();
    const auto grace = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (st.running.load() != 0 && std::chrono::steady_clock::now() < grace)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    st.ioc.stop();
    for (auto& t : st.threads) t.join();
    st.threads.clear();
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
