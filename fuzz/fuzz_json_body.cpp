// Request bodies as JSON: the body reader must accept, refuse and read exactly as nlohmann's
// parser does, at any nesting and for any bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "json_reference.h"
#include "transport/json_body.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // A small limit as well, so that inputs reach it without being long.
    for (int depth : {quorvi::transport::kMaxJsonBodyDepth, 3}) {
        const auto ours = quorvi::test::typed_text(quorvi::transport::read_json_body(text, depth));
        const auto theirs = quorvi::test::typed_text(quorvi::test::reference_json(text, depth));
        if (ours != theirs) {
            std::fprintf(stderr, "fuzz check failed: read as %s, nlohmann reads %s\n", ours.c_str(),
                         theirs.c_str());
            std::abort();
        }
    }
    return 0;
}
