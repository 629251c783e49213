/*
 * Sends one HTTP request and waits for its whole answer, using a connection that serves only this
 * call. The host is resolved first, then connect, write and read run as a chain in which each
 * handler starts the next step. The first failure is recorded and ends the chain, and it is thrown
 * once the I/O context has run out of work. Otherwise the parsed response is copied into an
 * HttpAnswer.
 */
#include "client/http_exchange.h"

#include <optional>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "client/errors.h"

namespace quorvi::client {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

// The exchange runs as asynchronous steps only because the stream's deadline applies to
// asynchronous operations alone; main() waits for them on run().
HttpAnswer exchange(const std::string& host, std::uint16_t port, const RestRequest& request,
                    const std::string& session, std::chrono::seconds timeout) {
    // An IPv6 literal is bracketed in a Host header.
    const std::string where = (host.find(':') != std::string::npos ? "[" + host + "]" : host) +
                              ":" + std::to_string(port);
    net::io_context ioc;
    tcp::resolver resolver(ioc);
    beast::tcp_stream stream(ioc);
    beast::error_code ec;

    const auto endpoints = resolver.resolve(host, std::to_string(port), ec);
    if (ec) throw ConnectionError("cannot resolve " + host + ": " + ec.message());

    http::request<http::string_body> req;
    req.method_string(request.verb);
    req.target(request.target);
    req.version(11);
    req.set(http::field::host, where);
    req.set(http::field::accept, "application/JSON");
    req.set(http::field::content_type, "text/plain;charset=UTF-8");
    req.set(http::field::if_modified_since, "Mon, 1 Oct 1990 05:00:00 GMT");
    if (!session.empty()) req.set(http::field::pragma, "dssession=" + session);
    // Asks the server to close the connection after answering, as no second request will follow.
    req.keep_alive(false);
    req.body() = request.body;
    // Has to come after the body is set, because it derives the Content-Length header from it.
    req.prepare_payload();

    beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
    // Large reports come back whole; the operator's memory is the bound.
    parser.body_limit(std::numeric_limits<std::uint64_t>::max());

    // Set by the handlers and read after run() returns; still empty then means that the answer was
    // read in full.
    std::optional<std::string> failure;
    // A timeout gets the same wording at whichever step it strikes; other errors name the step
    // that failed.
    auto fail = [&](const std::string& what, const beast::error_code& e) {
        failure = e == beast::error::timeout ? "no answer from " + where + " within " +
                                                   std::to_string(timeout.count()) + " s"
                                             : what + ": " + e.message();
    };
    stream.expires_after(timeout);
    // The handlers capture locals by reference, which works because run() below does not return
    // while an operation is pending.
    stream.async_connect(endpoints, [&](beast::error_code e, const tcp::endpoint&) {
        if (e) return fail("cannot connect to " + where, e);
        // The deadline is renewed for each step, so with a timeout of 30 s connecting, writing and
        // reading may each take up to 30 s.
        stream.expires_after(timeout);
        http::async_write(stream, req, [&](beast::error_code we, std::size_t) {
            if (we) return fail("cannot send the request to " + where, we);
            stream.expires_after(timeout);
            http::async_read(stream, buffer, parser, [&](beast::error_code re, std::size_t) {
                if (re) return fail("no answer from " + where, re);
                // The result of the shutdown lands in re and is not looked at, since the answer is
                // already complete.
                stream.socket().shutdown(tcp::socket::shutdown_both, re);
            });
        });
    });
    ioc.run();
    if (failure) throw ConnectionError(*failure);

    auto res = parser.release();
    HttpAnswer a;
    a.status = res.result_int();
    // Beast returns views into res here, so the texts are copied; an absent header gives an empty
    // one.
    a.reason = std::string(res.reason());
    a.pragma = std::string(res[http::field::pragma]);
    a.content_type = std::string(res[http::field::content_type]);
    a.body = std::move(res.body());
    return a;
}

}  // namespace quorvi::client
