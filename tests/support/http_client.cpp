#include "http_client.h"

#include <utility>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

namespace quorvi::test {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

std::string HttpResponse::header(const std::string& lower_name) const {
    auto it = headers.find(lower_name);
    return it == headers.end() ? std::string{} : it->second;
}

// Takes the text after "dssession=" up to the next comma or the end: "dssession=12,x=1" gives
// "12".
std::string HttpResponse::session() const {
    const std::string p = header("pragma");
    const std::string key = "dssession=";
    const auto at = p.find(key);
    if (at == std::string::npos) return {};
    const auto end = p.find(',', at);
    return p.substr(at + key.size(),
                    end == std::string::npos ? std::string::npos : end - at - key.size());
}

// An empty stream means not connected. The buffer lives as long as the connection because a read
// may take in more bytes than one answer needs.
struct HttpClient::Impl {
    net::io_context ioc;
    std::optional<beast::tcp_stream> stream;
    beast::flat_buffer buffer;
};

HttpClient::HttpClient(unsigned short port) : impl_(std::make_unique<Impl>()), port_(port) {}
HttpClient::~HttpClient() = default;

HttpResponse HttpClient::request(const std::string& verb, const std::string& target,
                                 const std::string& body,
                                 const std::map<std::string, std::string>& headers) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!impl_->stream) {
            impl_->stream.emplace(impl_->ioc);
            impl_->stream->connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port_));
            // Bytes left over from the old connection would be taken for the start of the next
            // answer.
            impl_->buffer.clear();
        }
        http::request<http::string_body> req;
        req.method_string(verb);
        req.target(target);
        req.version(11);
        req.set(http::field::host, "127.0.0.1");
        req.set(http::field::accept, "application/JSON");
        req.set(http::field::content_type, "text/plain;charset=UTF-8");
        if (!session.empty()) req.set(http::field::pragma, "dssession=" + session);
        // Set after the defaults, so a caller's header replaces the default of the same name.
        for (const auto& [k, v] : headers) req.set(k, v);
        req.body() = body;
        req.prepare_payload();
        beast::error_code ec;
        impl_->stream->expires_after(std::chrono::seconds(60));
        http::write(*impl_->stream, req, ec);
        http::response_parser<http::string_body> parser;
        // Allows answers up to 4 GiB, far above the parser's default limit.
        parser.body_limit(1ull << 32);
        if (!ec) http::read(*impl_->stream, impl_->buffer, parser, ec);
        if (ec) {
            // The server closed an idle keep-alive connection: reconnect once.
            impl_->stream.reset();
            if (attempt == 0) continue;
            throw beast::system_error(ec);
        }
        auto res = parser.release();
        HttpResponse out;
        out.status = res.result_int();
        out.reason = std::string(res.reason());
        for (const auto& f : res) {
            std::string name(f.name_string());
            // Names are stored in lower case, as header() looks them up exactly; of a repeated
            // field the last value stays.
            for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            out.headers[name] = std::string(f.value());
        }
        out.body = std::move(res.body());
        if (!res.keep_alive()) impl_->stream.reset();
        return out;
    }
    return {};
}

HttpResponse HttpClient::call(const std::string& target) {
    HttpResponse r = request("GET", target);
    // An answer without a session leaves the known one in place.
    if (!r.session().empty()) session = r.session();
    return r;
}

std::string raw_exchange(unsigned short port, const std::string& bytes, int timeout_ms) {
    net::io_context ioc;
    beast::tcp_stream stream(ioc);
    stream.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port));
    // The server may answer and close before taking every byte: what it said is still read.
    beast::error_code unsent;
    net::write(stream, net::buffer(bytes), unsent);
    beast::error_code ec;
    std::string out;
    char buf[4096];
    // Read asynchronously: the stream's time limit holds for asynchronous operations only.
    while (!ec) {
        std::size_t n = 0;
        // Renewed before each read, so the limit applies to a silence and not to the whole
        // exchange.
        stream.expires_after(std::chrono::milliseconds(timeout_ms));
        stream.async_read_some(net::buffer(buf), [&](beast::error_code e, std::size_t got) {
            ec = e;
            n = got;
        });
        // run() leaves the context stopped once its work is done; without restart() the next run()
        // would return at once and read nothing.
        ioc.restart();
        ioc.run();
        out.append(buf, n);
    }
    return out;
}

}  // namespace quorvi::test
