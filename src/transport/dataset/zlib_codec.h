#pragma once

// zlib around the binary stream: the platform's dataset string is Base64(zlib(stream)),
// zlib with its header, at the default level.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "dataset/base64.h"
#include "dataset/buffer.h"
#include "dataset/types.h"

namespace quorvi::dataset {

// Compresses a stream whose 12-byte header is only known at the end (it holds the offset of
// the dictionary, which follows every row). The header travels in a stored deflate block of
// its own at the start, so it can be patched in the output once known, and the Adler-32
// trailer is combined from its parts; the rest is deflated as it arrives. Any zlib inflater
// reads the result.
class StreamPacker {
  public:
    static constexpr std::size_t header_size = 12;

    StreamPacker(std::string& out, LineBreaks breaks);
    ~StreamPacker();
    StreamPacker(const StreamPacker&) = delete;
    StreamPacker& operator=(const StreamPacker&) = delete;

    // Everything that follows the header, in order.
    void body(const std::uint8_t* data, std::size_t n);
    void finish(const std::uint8_t (&header)[header_size]);
    // Characters of Base64 text written (a CR LF counts two).
    std::size_t chars() const { return base64_.chars(); }

    // The deflate state; a thread keeps a few for its next packers.
    struct Z;

  private:
    void emit(const std::uint8_t* data, std::size_t n);
    void run_deflate(int flush);

    std::unique_ptr<Z> z_;
    Base64Encoder base64_;
    std::uint8_t head_[21] = {};  // the first compressed bytes: 7 whole Base64 groups
    std::size_t head_n_ = 0;
    std::uint32_t adler_ = 1;
    std::uint64_t body_len_ = 0;
    bool finished_ = false;
};

// Base64(zlib(raw)) exactly as the platform makes it (one deflate over the whole stream).
std::string pack(std::string_view raw, LineBreaks breaks = LineBreaks::CrLf);

// zlib-decompresses (header required: raw deflate and gzip are refused), at most
// limits.max_inflated_bytes of output.
PodBuffer<char> inflate_zlib_buffer(std::string_view compressed, const Limits& limits);
std::string inflate_zlib(std::string_view compressed, const Limits& limits);

// Base64 then zlib, decoded piece by piece into the inflater: the raw stream of one dataset
// string.
PodBuffer<char> unpack_buffer(std::string_view base64_text, const Limits& limits);
std::string unpack(std::string_view base64_text, const Limits& limits);

}  // namespace quorvi::dataset
