#include "http_link.h"

#include <stdexcept>
#include <utility>

#include <nlohmann/json.hpp>

#include "transport/beast.h"

namespace quorvi::reliability {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

// An empty `stream` means not connected, and send() then opens one. It is declared after `ioc` so
// that it is destroyed before the context it uses.
struct HttpLink::Impl {
    net::io_context ioc;
    std::optional<beast::tcp_stream> stream;
    beast::flat_buffer buffer;
};

HttpLink::HttpLink(std::string host, std::vector<unsigned short> ports, std::size_t first,
                   std::chrono::milliseconds call_timeout)
    : impl_(std::make_unique<Impl>()),
      host_(std::move(host)),
      ports_(std::move(ports)),
      port_index_(ports_.empty() ? 0 : first % ports_.size()),
      call_timeout_(call_timeout) {
    // The initialisers run before this test, which is why `port_index_` guards against a modulo by
    // zero itself. With three ports a `first` of 5 starts at index 2.
    if (ports_.empty()) throw std::invalid_argument("no port to call");
}

// Defined here because unique_ptr can delete Impl only where its definition is known.
HttpLink::~HttpLink() = default;

namespace {

std::string session_of(std::string_view pragma) {
    constexpr std::string_view key = "dssession=";
    const auto at = pragma.find(key);
    if (at == std::string_view::npos) return {};
    const auto from = at + key.size();
    const auto end = pragma.find(',', from);
    return std::string(pragma.substr(from, end == std::string_view::npos ? end : end - from));
}

}  // namespace

std::optional<Reply> HttpLink::send(const std::string& verb, const std::string& target,
                                    const std::string& body) {
    // One error code runs through all the steps: once it is set, the later ones are skipped and
    // the failure branch below does the clean-up.
    beast::error_code ec;
    if (!impl_->stream) {
        impl_->stream.emplace(impl_->ioc);
        // Bytes left from the old connection would be read as the start of the new one's answer.
        impl_->buffer.clear();
        impl_->stream->expires_after(std::min(call_timeout_, std::chrono::milliseconds(3000)));
        // The host has to be a numeric address; a name is not looked up and ends as a failed call.
        tcp::endpoint at(net::ip::make_address(host_, ec), ports_[port_index_]);
        if (!ec) impl_->stream->connect(at, ec);
    }
    http::request<http::string_body> req;
    if (!ec) {
        req.method_string(verb);
        req.target(target);
        req.version(11);
        req.set(http::field::host, host_);
        req.set(http::field::accept, "application/JSON");
        req.set(http::field::content_type, "text/plain;charset=UTF-8");
        if (!session_.empty()) req.set(http::field::pragma, "dssession=" + session_);
        req.body() = body;
        req.prepare_payload();
        impl_->stream->expires_after(call_timeout_);
        http::write(*impl_->stream, req, ec);
    }
    http::response_parser<http::string_body> parser;
    // Raised to 1 GiB, as Beast's default would turn a large answer into an error.
    parser.body_limit(1ull << 30);
    if (!ec) http::read(*impl_->stream, impl_->buffer, parser, ec);
    if (ec) {
        last_failure_ = ec.message();
        impl_->stream.reset();
        // With two ports index 1 goes back to 0; with a single port the next call tries the same
        // one again.
        port_index_ = (port_index_ + 1) % ports_.size();
        return std::nullopt;
    }
    auto res = parser.release();
    Reply out;
    out.status = res.result_int();
    out.reason = std::string(res.reason());
    out.body = std::move(res.body());
    const auto pragma = res[http::field::pragma];
    const std::string s = session_of(std::string_view(pragma.data(), pragma.size()));
    if (!s.empty()) session_ = s;
    // The server announced that it closes, so the next call connects anew, to the same port.
    if (!res.keep_alive()) impl_->stream.reset();
    return out;
}

// For "8080,8081" the items start at 0 and 5, and the next start, 10, is past the end. A trailing
// comma leaves an empty item, which throws, as does an empty text.
std::vector<unsigned short> parse_ports(const std::string& text) {
    std::vector<unsigned short> out;
    std::size_t from = 0;
    while (from <= text.size()) {
        const auto comma = std::min(text.find(',', from), text.size());
        const std::string item = text.substr(from, comma - from);
        std::size_t used = 0;
        unsigned long v = 0;
        try {
            v = std::stoul(item, &used);
        } catch (const std::exception&) {
            used = 0;
        }
        if (item.empty() || used != item.size() || v == 0 || v > 65535)
            throw std::invalid_argument("not a port: \"" + item + "\"");
        out.push_back(static_cast<unsigned short>(v));
        from = comma + 1;
    }
    return out;
}

std::optional<std::string> result_text(const std::string& body) {
    // Parsing without exceptions gives a discarded value for broken JSON, and that is not an
    // object, so it ends as nothing.
    const auto j = nlohmann::json::parse(body, nullptr, false);
    if (!j.is_object() || !j.contains("result") || !j["result"].is_array() || j["result"].empty() ||
        !j["result"][0].is_string())
        return std::nullopt;
    return j["result"][0].get<std::string>();
}

}  // namespace quorvi::reliability
