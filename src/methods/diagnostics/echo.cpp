/*
 * Adds two read methods to the registry: one hands its text back unchanged, the other sends it
 * through reverse_code_points, which decodes the text and encodes it again from the end.
 */
#include "methods/diagnostics/echo.h"

#include "text/utf8.h"

namespace quorvi::methods {

using transport::ParamType;
using transport::ResultType;

std::string reverse_code_points(std::string_view s) {
    std::vector<char32_t> cps;
    cps.reserve(s.size());
    // decode_utf8 moves i past the code point it read, so the loop has no step of its own.
    for (std::size_t i = 0; i < s.size();) cps.push_back(text::decode_utf8(s, i));
    std::string out;
    // Reversing valid UTF-8 keeps its byte count: "aé" and "éa" both take three.
    out.reserve(s.size());
    for (auto it = cps.rbegin(); it != cps.rend(); ++it) text::append_utf8(out, *it);
    return out;
}

void register_echo(transport::Registry& r) {
    r.add({.name = "EchoString",
           .params = {{"Value", ParamType::String}},
           .result = ResultType::String,
           .handler = [](transport::Invocation& c) -> transport::Result {
               return c.args.text("Value");
           },
           .runs_inline = true,
           .kind = transport::MethodKind::Read});
    r.add({.name = "ReverseString",
           .params = {{"Value", ParamType::String}},
           .result = ResultType::String,
           .handler = [](transport::Invocation& c) -> transport::Result {
               return reverse_code_points(c.args.text("Value"));
           },
           .runs_inline = true,
           .kind = transport::MethodKind::Read});
}

}  // namespace quorvi::methods
