#include "compare/upstream.h"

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
        const auto colon = rest.rfind(':');
        e.host = rest.substr(0, colon);
        e.port = colon == std::string::npos ? "80" : rest.substr(colon + 1);
    }
    if (e.host.empty() || e.port.empty() ||
        e.port.find_first_not_of("0123456789") != std::string::npos)
        throw std::invalid_argument("bad address: " + url);
    return e;
}

struct Upstream::Impl {
    Impl(Endpoint w, std::chrono::milliseconds t) : where(std::move(w)), timeout(t) {}

    Endpoint where;
    std::chrono::milliseconds timeout;
    net::io_context ioc;
    std::optional<beast::tcp_stream> stream;
    beast::flat_buffer buffer;
    std::optional<tcp::resolver::results_type> endpoints;  // resolved once

    void run() {
        ioc.restart();
        ioc.run();
    }

    void connect() {
        stream.reset();
        buffer.clear();
        beast::error_code ec;
        if (!endpoints) {
            tcp::resolver resolver(ioc);
            auto found = resolver.resolve(where.host, where.port, ec);
            if (ec) throw UpstreamError("cannot resolve " + where.host + ": " + ec.message());
            endpoints = std::move(found);
        }
        stream.emplace(ioc);
        stream->expires_after(timeout);
        stream->async_connect(*endpoints,
                              [&](beast::error_code e, const tcp::endpoint&) { ec = e; });
        run();
        if (ec) {
            stream.reset();
            throw UpstreamError("cannot connect to " + where.text() + ": " + ec.message(), true);
        }
        stream->socket().set_option(tcp::no_delay(true), ec);
    }

    // False when the connection turned out closed before the server read the request.
    bool attempt(const http::request<http::string_body>& req, UpstreamReply& out) {
        beast::error_code wec, rec;
        http::response_parser<http::string_body> parser;
        parser.body_limit(std::uint64_t{1} << 30);
        if (req.method() == http::verb::head) parser.skip(true);
        std::size_t read_bytes = 0;
        stream->expires_after(timeout);
        http::async_write(*stream, req, [&](beast::error_code e, std::size_t) {
            wec = e;
            if (e) return;
            http::async_read(*stream, buffer, parser, [&](beast::error_code r, std::size_t n) {
                rec = r;
                read_bytes = n;
            });
        });
        run();
        const beast::error_code ec = wec ? wec : rec;
        if (ec) {
            stream.reset();
            const bool untouched = wec || (read_bytes == 0 && (ec == http::error::end_of_stream ||
                                                               ec == net::error::connection_reset ||
                                                               ec == net::error::eof));
            if (untouched && ec != beast::error::timeout) return false;
            throw UpstreamError(ec == beast::error::timeout
                                    ? "no answer from " + where.text() + " within " +
                                          std::to_string(timeout.count()) + " ms"
                                    : "no answer from " + where.text() + ": " + ec.message());
        }
        auto res = parser.release();
        out.status = res.result_int();
        out.pragma = std::string(res[http::field::pragma]);
        out.body = std::move(res.body());
        if (!res.keep_alive()) stream.reset();
        return true;
    }
};

Upstream::Upstream(Endpoint where, std::chrono::milliseconds timeout)
    : impl_(std::make_unique<Impl>(std::move(where), timeout)) {}

Upstream::~Upstream() = default;

UpstreamReply Upstream::exchange(const UpstreamRequest& r) {
    http::request<http::string_body> req;
    req.method_string(r.verb);
    req.target(r.target);
    req.version(11);
    req.set(http::field::host, impl_->where.host + ":" + impl_->where.port);
    req.set(http::field::accept, "application/JSON");
    if (!r.content_type.empty()) req.set(http::field::content_type, r.content_type);
    if (!r.pragma.empty()) req.set(http::field::pragma, r.pragma);
    req.keep_alive(true);
    req.body() = r.body;
    req.prepare_payload();

    UpstreamReply out;
    const bool reused = impl_->stream.has_value();
    if (!reused) impl_->connect();
    if (impl_->attempt(req, out)) return out;
    if (!reused) throw UpstreamError(impl_->where.text() + " closed the connection unanswered");
    impl_->connect();
    if (impl_->attempt(req, out)) return out;
    throw UpstreamError(impl_->where.text() + " closed the connection unanswered");
}

}  // namespace quorvi::compare
