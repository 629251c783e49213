#pragma once

// zlib around the binary stream: the platform's dataset string is Base64(zlib(stream)),
// zlib with its header, at the default level.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <future>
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
// trailer is combined from its parts. The rest is deflated in pieces of piece_size: a long
// stream's pieces deflate on several cores at once, each primed with the window before it and
// ending on a byte boundary, so they join into one deflate stream; a stream of one piece is one
// plain deflate. A short stream costs less to write: up to kStoredUpTo bytes of body travel in
// a stored block, up to kShortStream in a deflate of a smaller hash table. Any zlib inflater
// reads the result; pack() below is what writes the default level's bytes.
class StreamPacker {
  public:
    static constexpr std::size_t header_size = 12;
    static constexpr std::size_t piece_size = std::size_t{1} << 20;
    static constexpr std::size_t kStoredUpTo = 2048;
    static constexpr std::size_t kShortStream = 64 * 1024;

    StreamPacker(std::string& out, LineBreaks breaks);
    ~StreamPacker();
    StreamPacker(const StreamPacker&) = delete;
    StreamPacker& operator=(const StreamPacker&) = delete;

    // Everything that follows the header, in order.
    void body(const std::uint8_t* data, std::size_t n);
    void finish(const std::uint8_t (&header)[header_size]);
    // Characters of Base64 text written (a CR LF counts two).
    std::size_t chars() const { return base64_.chars(); }

    // A deflate state; a thread keeps a few for the next pieces it deflates.
    struct Z;

  private:
    void emit(const std::uint8_t* data, std::size_t n);
    void emit(const std::string& compressed);
    void send_piece();

    Base64Encoder base64_;
    std::string piece_;                             // the body not yet sent to deflate
    std::string primer_;                            // the window of body before piece_
    std::deque<std::future<std::string>> pending_;  // pieces deflating, in stream order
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
