// Requests as they reach the listener: the request line and headers through the HTTP parser
// with the server's limits, then the REST target and the Pragma's session, as the dispatcher
// reads them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "transport/rest_target.h"

using namespace quorvi::transport;
namespace http = boost::beast::http;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view raw(reinterpret_cast<const char*>(data), size);
    http::request_parser<http::string_body> parser;
    parser.header_limit(8 * 1024);
    parser.body_limit(1 << 20);
    boost::beast::error_code ec;
    parser.put(boost::asio::buffer(raw.data(), raw.size()), ec);
    if (!ec || !parser.is_header_done()) {
        // Without a whole header the request line alone, as a client that stops early sent it.
        const auto space = raw.find(' ');
        const auto end = raw.find_first_of("\r\n ", space == raw.npos ? raw.size() : space + 1);
        if (space != raw.npos)
            (void)parse_rest_target(raw.substr(0, space), raw.substr(space + 1, end - space - 1));
    }
    if (parser.is_header_done()) {
        const auto& req = parser.get();
        const auto verb = req.method_string();
        const auto target = req.target();
        const auto pragma = req[http::field::pragma];
        const RestTarget t = parse_rest_target(std::string_view(verb.data(), verb.size()),
                                               std::string_view(target.data(), target.size()));
        if (t.kind == RestTarget::Kind::Call && t.method.empty() && t.class_name.empty())
            std::abort();  // a call must name what it calls
        (void)session_from_pragma(std::string_view(pragma.data(), pragma.size()));
    }
    return 0;
}
