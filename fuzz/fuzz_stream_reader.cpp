// The binary stream reader on outside bytes. The first byte picks the path: the raw stream,
// zlib then the stream, or Base64 text then zlib then the stream.

#include <cstdint>
#include <string>

#include "dataset/zlib_codec.h"
#include "fuzz_check.h"

using namespace quorvi::dataset;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view in(reinterpret_cast<const char*>(data) + 1, size - 1);
    const Limits limits = fuzz::small_limits();
    Dataset ds;
    try {
        switch (data[0] % 3) {
            case 0:
                ds = read_stream(std::string(in), limits);
                break;
            case 1:
                ds = read_stream(inflate_zlib(in, limits), limits);
                break;
            default:
                ds = decode_dataset(in, limits);
                break;
        }
    } catch (const FormatError&) {
        return 0;
    }
    fuzz::check_dataset(ds);
    return 0;
}
