/*
 * Sends one request over a connection of its own and returns the answer as plain strings. The
 * request is prepared first, then connect, the optional TLS handshake, write and read follow as a
 * chain in which each handler starts the next step. Handlers cannot throw to the caller, so they
 * record a failure in shared locals, and exchange turns it into an exception once run() returns.
 * The TLS helpers must be called before the handshake: one sets up the context, the other ties the
 * stream to the host.
 */
#include "client/http_exchange.h"

#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <limits>
#include <optional>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include "client/errors.h"
#include "dataset/base64.h"

namespace quorvi::client {

namespace net = boost::asio;
namespace ssl = net::ssl;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

namespace {

// An IPv6 literal is bracketed in a Host header and a URL.
std::string host_and_port(const Server& s) {
    // A colon in the host can only mean IPv6 here, since the port is kept apart: "::1" with 8080
    // becomes "[::1]:8080".
    return (s.host.find(':') != std::string::npos ? "[" + s.host + "]" : s.host) + ":" +
           std::to_string(s.port);
}

// Parses only, with no name lookup, so a host name simply yields false.
bool is_address(const std::string& host) {
    beast::error_code ec;
    net::ip::make_address(host, ec);
    return !ec;
}

// Verifies the peer against the CA file or the system's store, for the host as named: an
// address must be among the certificate's IP names, a name among its DNS names.
void set_up_tls(ssl::context& ctx, const Server& s) {
    SSL_CTX_set_min_proto_version(ctx.native_handle(), TLS1_2_VERSION);
    beast::error_code ec;
    // A given CA file replaces the system's store rather than adding to it.
    if (s.ca_file) {
        ctx.load_verify_file(s.ca_file->string(), ec);
        if (ec) {
            throw InputError("cannot read the certificate authority " + s.ca_file->string() + ": " +
                             ec.message());
        }
    } else {
        ctx.set_default_verify_paths(ec);
        if (ec) throw InputError("cannot read the system's certificates: " + ec.message());
    }
    // An OpenSSL client does not check the peer unless told to. The stream takes this setting from
    // the context when it is created, so it must be in place before that.
    ctx.set_verify_mode(ssl::verify_peer);
}

// Without a name to compare, a valid certificate issued to some other host would pass as well.
void name_the_peer(SSL* ssl, const Server& s) {
    X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
    if (is_address(s.host)) {
        X509_VERIFY_PARAM_set1_ip_asc(param, s.host.c_str());
    } else {
        // A wildcard must be a whole label: "*.shop.example" can match a host, "srv*.shop.example"
        // cannot. The server name extension below is sent for names only, as TLS does not allow
        // literal addresses in it.
        X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        X509_VERIFY_PARAM_set1_host(param, s.host.c_str(), s.host.size());
        // SSL_set_tlsext_host_name, without the C cast its macro writes.
        SSL_ctrl(ssl, SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name,
                 const_cast<char*>(s.host.c_str()));
    }
}

}  // namespace

std::string server_text(const Server& s) {
    return (s.tls ? "https://" : "") + host_and_port(s);
}

std::string basic_authorization(const std::string& user, const std::string& password) {
    // The value goes into a header, so the Base64 must not be broken into lines.
    return "Basic " + dataset::base64_encode(user + ":" + password, dataset::LineBreaks::None);
}

// The exchange runs as asynchronous steps only because the stream's deadline applies to
// asynchronous operations alone; the caller waits for them on run().
HttpAnswer exchange(const Server& server, const RestRequest& request, const std::string& session,
                    std::chrono::seconds timeout) {
    const std::string where = server_text(server);
    net::io_context ioc;
    tcp::resolver resolver(ioc);
    beast::error_code ec;

    const auto endpoints = resolver.resolve(server.host, std::to_string(server.port), ec);
    if (ec) throw ConnectionError("cannot resolve " + server.host + ": " + ec.message());

    http::request<http::string_body> req;
    req.method_string(request.verb);
    req.target(request.target);
    req.version(11);
    req.set(http::field::host, host_and_port(server));
    req.set(http::field::accept, "application/JSON");
    req.set(http::field::content_type, "text/plain;charset=UTF-8");
    req.set(http::field::if_modified_since, "Mon, 1 Oct 1990 05:00:00 GMT");
    if (!session.empty()) req.set(http::field::pragma, "dssession=" + session);
    if (!server.authorization.empty()) req.set(http::field::authorization, server.authorization);
    req.keep_alive(false);
    req.body() = request.body;
    // Derives Content-Length from the body, so it has to follow the assignment above.
    req.prepare_payload();

    beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
    // Large reports come back whole; the operator's memory is the bound.
    parser.body_limit(std::numeric_limits<std::uint64_t>::max());

    ssl::context ctx(ssl::context::tls_client);
    if (server.tls) set_up_tls(ctx, server);
    beast::tcp_stream plain(ioc);
    // Wraps plain by reference, so deadlines set on plain also govern the TLS traffic. Being
    // declared after plain and ctx, it is destroyed before them.
    std::optional<beast::ssl_stream<beast::tcp_stream&>> secure;
    if (server.tls) {
        secure.emplace(plain, ctx);
        name_the_peer(secure->native_handle(), server);
    }

    std::optional<std::string> failure;
    bool certificate_failed = false;
    // A timeout gets the same wording whichever step it struck; other errors keep the step's own
    // text.
    auto fail = [&](const std::string& what, const beast::error_code& e) {
        failure = e == beast::error::timeout ? "no answer from " + where + " within " +
                                                   std::to_string(timeout.count()) + " s"
                                             : what + ": " + e.message();
    };
    // The request and its answer, over either stream.
    auto converse = [&](auto& stream) {
        // The deadline is renewed for each step and is not a total: with 30 s, connecting, the
        // handshake, sending and reading may each take up to 30 s.
        plain.expires_after(timeout);
        http::async_write(stream, req, [&](beast::error_code we, std::size_t) {
            if (we) return fail("cannot send the request to " + where, we);
            plain.expires_after(timeout);
            http::async_read(stream, buffer, parser, [&](beast::error_code re, std::size_t) {
                if (re) {
                    fail("no answer from " + where, re);
                    // A server with TLS closes a plain request's connection without a word.
                    if (!server.tls && re != beast::error::timeout) {
                        *failure += " (a server with TLS is called as https://)";
                    }
                    return;
                }
                // The whole answer is already in the parser, so an error from the shutdown is
                // stored in re and ignored.
                plain.socket().shutdown(tcp::socket::shutdown_both, re);
            });
        });
    };
    plain.expires_after(timeout);
    plain.async_connect(endpoints, [&](beast::error_code e, const tcp::endpoint&) {
        if (e) return fail("cannot connect to " + where, e);
        if (!secure) return converse(plain);
        plain.expires_after(timeout);
        secure->async_handshake(ssl::stream_base::client, [&](beast::error_code he) {
            if (!he) return converse(*secure);
            // Tells a rejected certificate from other handshake failures. The result stays
            // X509_V_OK when, say, the peer does not speak TLS at all, and the general message is
            // used then.
            const long verified = SSL_get_verify_result(secure->native_handle());
            if (verified != X509_V_OK) {
                certificate_failed = true;
                failure =
                    "the certificate of " + where +
                    " does not verify: " + X509_verify_cert_error_string(verified) +
                    (server.ca_file ? " (with the authority of " + server.ca_file->string() + ")"
                                    : " (with the system's certificate store; --ca-file "
                                      "names the authority that signed it)");
                return;
            }
            fail("TLS handshake with " + where + " failed (does it serve TLS on this port?)", he);
        });
    });
    // Returns once no step is pending, so the locals the handlers hold by reference outlive them.
    ioc.run();
    // Tested first because failure is set in this case too, and the plain ConnectionError would
    // hide the more exact type.
    if (certificate_failed) throw CertificateError(*failure);
    if (failure) throw ConnectionError(*failure);

    auto res = parser.release();
    HttpAnswer a;
    a.status = res.result_int();
    a.reason = std::string(res.reason());
    a.pragma = std::string(res[http::field::pragma]);
    a.content_type = std::string(res[http::field::content_type]);
    a.body = std::move(res.body());
    return a;
}

}  // namespace quorvi::client
