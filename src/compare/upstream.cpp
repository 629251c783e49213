#include "compare/upstream.h"

#include <poll.h>

#include <cerrno>
#include <optional>
#include <utility>

#include "transport/beast.h"

namespace quorvi::compare {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

Endpoint parse_http_url(const std::string& url) {
    constexpr std::string_view scheme = "http://";
    if (!url.starts_with(scheme)) throw std::invalid_argument("not an http:// address: " + url);
    std::string rest = url.substr(scheme.size());
    if (const auto slash = rest.find('/'); slash != std::string::npos) {
        // Trailing slashes are dropped, but anything after them is a path and is refused.
        if (rest.find_first_not_of('/', slash) != std::string::npos)
            throw std::invalid_argument("an address without a path is expected: " + url);
        rest.resize(slash);
    }
    Endpoint e;
    if (!rest.empty() && rest.front() == '[') {
        const auto close = rest.find(']');
        if (close == std::string::npos) throw std::invalid_argument("bad address: " + url);
        e.host = rest.substr(1, close - 1);
        rest = rest.substr(close + 1);
        e.port = rest.starts_with(":") ? rest.substr(1) : "80";
    } else {
        // An unbracketed host ends at the last colon. "db:" leaves an empty port, which the check
        // below refuses.
        const auto colon = rest.rfind(':');
        e.host = rest.substr(0, colon);
        e.port = colon == std::string::npos ? "80" : rest.substr(colon + 1);
    }
    if (e.host.empty() || e.port.empty() ||
        e.port.find_first_not_of("0123456789") != std::string::npos)
        throw std::invalid_argument("bad address: " + url);
    return e;
}

namespace {

using Clock = std::chrono::steady_clock;

// Verbs whose request states its body's length even when it is empty, as Beast writes them.
bool states_length(std::string_view verb) {
    return verb == "POST" || verb == "PUT" || verb == "OPTIONS";
}

}  // namespace

// The exchanges run on the calling thread with plain blocking steps: a write, then reads until
// the answer is whole, each waited for with poll() against the exchange's deadline. An event
// loop would cost more than the exchange itself.
struct Upstream::Impl {
    Impl(Endpoint w, std::chrono::milliseconds t) : where(std::move(w)), timeout(t) {
        // Parsing took the brackets off an IPv6 address, and the Host header needs them back: ::1
        // with port 80 becomes "[::1]:80".
        host = where.host.find(':') == std::string::npos ? where.host : "[" + where.host + "]";
        host += ":" + where.port;
    }

    Endpoint where;
    std::string host;  // the Host header's value
    std::chrono::milliseconds timeout;
    // Declared before the socket so that it is destroyed after it; a socket must not outlive its
    // context.
    net::io_context ioc;  // for resolving and connecting
    // Empty when no connection is open. Otherwise it is kept for the next exchange.
    std::optional<tcp::socket> socket;
    beast::flat_buffer buffer;
    std::optional<tcp::resolver::results_type> endpoints;  // resolved once

    void connect() {
        socket.reset();
        // Bytes left from the old connection must not be parsed as the start of an answer on the
        // new one.
        buffer.clear();
        beast::error_code ec;
        if (!endpoints) {
            tcp::resolver resolver(ioc);
            auto found = resolver.resolve(where.host, where.port, ec);
            if (ec) throw UpstreamError("cannot resolve " + where.host + ": " + ec.message());
            endpoints = std::move(found);
        }
        // Connecting is done asynchronously because the stream's timeout applies only to
        // asynchronous operations. The handler runs inside `ioc.run()`, so `ec` is set by the time
        // that returns.
        beast::tcp_stream stream(ioc);
        stream.expires_after(timeout);
        stream.async_connect(*endpoints,
                             [&](beast::error_code e, const tcp::endpoint&) { ec = e; });
        // A context whose `run` has returned is stopped, and without this a later connect would
        // return at once without trying.
        ioc.restart();
        ioc.run();
        if (ec) {
            throw UpstreamError("cannot connect to " + where.text() + ": " + ec.message(), true);
        }
        socket.emplace(stream.release_socket());
        socket->set_option(tcp::no_delay(true), ec);
        // The loops in `attempt` rely on this: reads and writes must report would_block instead of
        // blocking, so that `wait` can keep the deadline.
        socket->non_blocking(true, ec);
    }

    // False when the deadline passed before the socket was ready.
    bool wait(short events, Clock::time_point deadline) {
        for (;;) {
            // Rounded up, so 0.4 ms left polls for 1 ms instead of failing early. One poll lasts
            // at most 60000 ms; with 90 s left the loop polls again for the rest. An interrupted
            // poll also goes round again.
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) return false;
            pollfd p{socket->native_handle(), events, 0};
            const int r = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 60000)));
            if (r > 0 || (r < 0 && errno != EINTR)) return true;  // the next step says which
        }
    }

    [[noreturn]] void late() const {
        throw UpstreamError("no answer from " + where.text() + " within " +
                            std::to_string(timeout.count()) + " ms");
    }

    // False when the connection turned out closed before the server read the request.
    bool attempt(const std::string& request, bool head, UpstreamReply& out) {
        // One deadline covers both writing and reading, so a server that sends slowly cannot
        // stretch it byte by byte.
        const auto deadline = Clock::now() + timeout;
        beast::error_code ec;
        for (std::size_t sent = 0; sent < request.size();) {
            sent +=
                socket->write_some(net::buffer(request.data() + sent, request.size() - sent), ec);
            if (ec == net::error::would_block) {
                if (!wait(POLLOUT, deadline)) late();
            } else if (ec) {
                socket.reset();
                return false;
            }
        }
        http::response_parser<http::string_body> parser;
        // Bodies of up to 1 GiB are accepted; a larger one ends in a parse error.
        parser.body_limit(std::uint64_t{1} << 30);
        // Without this the parser would stop after the header, and the body would need further
        // calls.
        parser.eager(true);
        // An answer to HEAD may state a length but has no body, and the parser would wait for it.
        if (head) parser.skip(true);
        std::size_t read_bytes = 0;
        for (;;) {
            while (buffer.size() != 0 && !parser.is_done()) {
                const std::size_t n = parser.put(buffer.data(), ec);
                buffer.consume(n);
                // The parser needs more input to go on. What it did not consume stays in the
                // buffer, and the next read adds to it.
                if (ec == http::error::need_more) break;
                if (ec) {
                    socket.reset();
                    throw UpstreamError("no answer from " + where.text() + ": " + ec.message());
                }
            }
            if (parser.is_done()) break;
            const std::size_t n =
                socket->read_some(buffer.prepare(std::max<std::size_t>(16384, buffer.size())), ec);
            buffer.commit(n);
            read_bytes += n;
            if (ec == net::error::would_block) {
                if (!wait(POLLIN, deadline)) {
                    socket.reset();
                    late();
                }
                continue;
            }
            // An answer with neither a length nor chunks ends when the server closes, so here the
            // end of the stream completes it. Elsewhere it is an error.
            if (ec == net::error::eof && parser.got_some() && parser.need_eof()) {
                parser.put_eof(ec);
                if (!ec) break;
            }
            if (ec) {
                socket.reset();
                // Nothing came back before the close, as happens when a server drops an idle kept
                // connection. Once any byte has arrived, the failure is thrown and the request is
                // not sent again.
                const bool untouched = read_bytes == 0 && (ec == net::error::eof ||
                                                           ec == net::error::connection_reset);
                if (untouched) return false;
                throw UpstreamError("no answer from " + where.text() + ": " + ec.message());
            }
        }
        auto res = parser.release();
        out.status = res.result_int();
        out.pragma = std::string(res[http::field::pragma]);
        out.body = std::move(res.body());
        // Dropped when the answer ends the connection, so that the next exchange opens a new one.
        if (!res.keep_alive() || parser.need_eof()) socket.reset();
        return true;
    }
};

Upstream::Upstream(Endpoint where, std::chrono::milliseconds timeout)
    : impl_(std::make_unique<Impl>(std::move(where), timeout)) {}

Upstream::~Upstream() = default;

UpstreamReply Upstream::exchange(const UpstreamRequest& r) {
    std::string req;
    req.reserve(r.verb.size() + r.target.size() + r.pragma.size() + r.content_type.size() +
                r.body.size() + 160);
    req.append(r.verb).append(" ").append(r.target).append(" HTTP/1.1\r\nHost: ");
    req.append(impl_->host).append("\r\nAccept: application/JSON\r\n");
    if (!r.content_type.empty()) req.append("Content-Type: ").append(r.content_type).append("\r\n");
    if (!r.pragma.empty()) req.append("Pragma: ").append(r.pragma).append("\r\n");
    // An empty POST still states a length of 0, while an empty GET states none.
    if (!r.body.empty() || states_length(r.verb))
        req.append("Content-Length: ").append(std::to_string(r.body.size())).append("\r\n");
    req.append("\r\n").append(r.body);
    const bool head = r.verb == "HEAD";

    UpstreamReply out;
    // Noted before connecting, as it decides on the second attempt: only a connection kept from an
    // earlier exchange may have gone stale. A fresh one that closes unanswered is reported at
    // once.
    const bool reused = impl_->socket.has_value();
    if (!reused) impl_->connect();
    if (impl_->attempt(req, head, out)) return out;
    if (!reused) throw UpstreamError(impl_->where.text() + " closed the connection unanswered");
    impl_->connect();
    if (impl_->attempt(req, head, out)) return out;
    throw UpstreamError(impl_->where.text() + " closed the connection unanswered");
}

}  // namespace quorvi::compare
