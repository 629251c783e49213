#include "dataset/zlib_codec.h"

#include <sched.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <future>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace quorvi::dataset {
namespace {

// zlib's allocations go through operator new, so that they count where memory is measured.
voidpf z_alloc(voidpf, uInt items, uInt size) {
    return ::operator new (std::size_t{items} * size, std::nothrow);
}
void z_free(voidpf, voidpf p) {
    ::operator delete(p);
}

z_stream make_z_stream() {
    z_stream z{};
    z.zalloc = z_alloc;
    z.zfree = z_free;
    return z;
}

constexpr std::size_t chunk = 64 * 1024;

}  // namespace

// The default memory level, and the one for short streams: deflateReset clears the hash
// table, 64 KB at the default level and 2 KB at this one, which for a stream of a few kilobytes
// costs more than deflating it; on so few bytes the smaller table finds about the same matches.
constexpr int kDefaultMemLevel = 8;
constexpr int kShortMemLevel = 3;

struct StreamPacker::Z {
    explicit Z(int mem_level) {
        if (deflateInit2(&s, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, mem_level,
                         Z_DEFAULT_STRATEGY) != Z_OK) {
            throw std::bad_alloc();
        }
    }
    ~Z() { deflateEnd(&s); }
    Z(const Z&) = delete;
    Z& operator=(const Z&) = delete;

    z_stream s = make_z_stream();
    std::uint8_t out[chunk];
};

namespace {

// A deflate state costs some 330 KB to set up, more than a small dataset costs to compress:
// each thread keeps a few finished ones for the next pieces it deflates.
class SpareDeflaters {
  public:
    static SpareDeflaters& of_this_thread(int mem_level) {
        thread_local SpareDeflaters spares(kDefaultMemLevel);
        thread_local SpareDeflaters short_spares(kShortMemLevel);
        return mem_level == kShortMemLevel ? short_spares : spares;
    }
    explicit SpareDeflaters(int mem_level) : mem_level_(mem_level) {}
    std::unique_ptr<StreamPacker::Z> take() {
        if (spares_.empty()) return std::make_unique<StreamPacker::Z>(mem_level_);
        auto z = std::move(spares_.back());
        spares_.pop_back();
        return z;
    }
    void give_back(std::unique_ptr<StreamPacker::Z> z) {
        if (spares_.size() < kKept && deflateReset(&z->s) == Z_OK) spares_.push_back(std::move(z));
    }

  private:
    static constexpr std::size_t kKept = 4;
    const int mem_level_;
    std::vector<std::unique_ptr<StreamPacker::Z>> spares_;
};

// The window deflate looks back over; a piece is primed with this much of what precedes it.
constexpr std::size_t window = std::size_t{1} << MAX_WBITS;

// Deflates one piece of the body at the default level, primed with the bytes before it, so it
// compresses as if the stream had run on. A piece other than the last ends on a byte boundary
// with an empty stored block, so the pieces' outputs join into one deflate stream.
std::string deflate_piece(std::string_view primer, std::string_view piece, bool last,
                          int mem_level = kDefaultMemLevel) {
    auto& spares = SpareDeflaters::of_this_thread(mem_level);
    std::unique_ptr<StreamPacker::Z> z = spares.take();
    z_stream& s = z->s;
    if (!primer.empty() && deflateSetDictionary(&s, reinterpret_cast<const Bytef*>(primer.data()),
                                                static_cast<uInt>(primer.size())) != Z_OK) {
        throw WriteError("zlib deflate failed");
    }
    std::string out;
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
    s.avail_in = static_cast<uInt>(piece.size());
    const int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
    int rc;
    do {
        s.next_out = z->out;
        s.avail_out = chunk;
        rc = deflate(&s, flush);
        if (rc == Z_STREAM_ERROR) throw WriteError("zlib deflate failed");
        out.append(reinterpret_cast<const char*>(z->out), chunk - s.avail_out);
    } while (s.avail_out == 0 || (last && rc != Z_STREAM_END));
    spares.give_back(std::move(z));
    return out;
}

// How many pieces of one stream are in hand at once, and how many helper threads deflate
// pieces across the whole process: one per core this process may run on (taskset and cgroups
// narrow it; the machine's count would overshoot). When every helper is busy (several long
// answers at the same time) a piece deflates on the thread that writes its stream, as a short
// stream does, rather than adding threads the cores cannot run.
std::size_t cores() {
    static const std::size_t n = [] {
        cpu_set_t set;
        CPU_ZERO(&set);
        if (sched_getaffinity(0, sizeof set, &set) != 0) return std::size_t{1};
        return static_cast<std::size_t>(std::max(1, CPU_COUNT(&set)));
    }();
    return n;
}
std::atomic<std::size_t> helpers_busy{0};

std::future<std::string> deflate_later(std::string primer, std::string piece) {
    struct Job {
        std::string primer, piece;
    };
    auto job = std::make_shared<const Job>(Job{std::move(primer), std::move(piece)});
    if (helpers_busy.fetch_add(1) < cores()) {
        try {
            return std::async(std::launch::async, [job] {
                struct Done {
                    ~Done() { helpers_busy.fetch_sub(1); }
                } done;
                return deflate_piece(job->primer, job->piece, false);
            });
        } catch (const std::system_error&) {
            // No thread to be had: the writer's thread deflates it below.
        }
    }
    helpers_busy.fetch_sub(1);
    return std::async(std::launch::deferred,
                      [job] { return deflate_piece(job->primer, job->piece, false); });
}

}  // namespace

StreamPacker::StreamPacker(std::string& out, LineBreaks breaks) : base64_(out, breaks) {
    // zlib header for the default level, then a stored block holding the 12 header bytes,
    // zero for now.
    static constexpr std::uint8_t prefix[7] = {0x78, 0x9C, 0x00, 0x0C, 0x00, 0xF3, 0xFF};
    static constexpr std::uint8_t zeros[header_size] = {};
    emit(prefix, sizeof prefix);
    emit(zeros, sizeof zeros);
}

StreamPacker::~StreamPacker() = default;

void StreamPacker::emit(const std::uint8_t* data, std::size_t n) {
    const std::size_t keep = std::min(n, sizeof head_ - head_n_);
    std::copy_n(data, keep, head_ + head_n_);
    head_n_ += keep;
    base64_.append(data, n);
}

void StreamPacker::emit(const std::string& compressed) {
    emit(reinterpret_cast<const std::uint8_t*>(compressed.data()), compressed.size());
}

void StreamPacker::body(const std::uint8_t* data, std::size_t n) {
    while (n > 0) {
        const std::size_t step = std::min(n, piece_size - piece_.size());
        adler_ = static_cast<std::uint32_t>(adler32_z(adler_, data, step));
        piece_.append(reinterpret_cast<const char*>(data), step);
        body_len_ += step;
        data += step;
        n -= step;
        if (piece_.size() == piece_size) send_piece();
    }
}

void StreamPacker::send_piece() {
    if (pending_.size() >= cores()) {
        emit(pending_.front().get());
        pending_.pop_front();
    }
    std::string next_primer = piece_.substr(piece_.size() - std::min(piece_.size(), window));
    pending_.push_back(deflate_later(std::move(primer_), std::move(piece_)));
    primer_ = std::move(next_primer);
    piece_ = std::string();
}

void StreamPacker::finish(const std::uint8_t (&header)[header_size]) {
    if (finished_) return;
    finished_ = true;
    std::string last;
    if (!pending_.empty() || piece_.size() > kShortStream) {
        last = deflate_piece(primer_, piece_, true);
    } else if (piece_.size() > kStoredUpTo) {
        last = deflate_piece({}, piece_, true, kShortMemLevel);
    } else {
        // A final stored block: on a stream this short deflate spends most of its time
        // building its code tables, more than the rest of a call costs, to save a kilobyte
        // at most.
        const auto n = static_cast<std::uint16_t>(piece_.size());
        last = {'\x01', static_cast<char>(n & 0xFF), static_cast<char>(n >> 8),
                static_cast<char>(~n & 0xFF), static_cast<char>((~n >> 8) & 0xFF)};
        last += piece_;
    }
    while (!pending_.empty()) {
        emit(pending_.front().get());
        pending_.pop_front();
    }
    emit(last);
    const uLong head_adler = adler32(adler32(0, nullptr, 0), header, header_size);
    const uLong total = adler32_combine(head_adler, adler_, static_cast<z_off_t>(body_len_));
    const std::uint8_t trailer[4] = {
        static_cast<std::uint8_t>(total >> 24), static_cast<std::uint8_t>(total >> 16),
        static_cast<std::uint8_t>(total >> 8), static_cast<std::uint8_t>(total)};
    emit(trailer, sizeof trailer);
    base64_.finish();
    // The stream header sits at compressed bytes 7..18, inside the first line of text.
    std::copy_n(header, header_size, head_ + 7);
    base64_.rewrite_prefix(head_, sizeof head_);
}

std::string pack(std::string_view raw, LineBreaks breaks) {
    uLongf bound = compressBound(static_cast<uLong>(raw.size()));
    std::string compressed(bound, '\0');
    if (compress2(reinterpret_cast<Bytef*>(compressed.data()), &bound,
                  reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()),
                  Z_DEFAULT_COMPRESSION) != Z_OK) {
        throw WriteError("zlib compression failed");
    }
    compressed.resize(bound);
    return base64_encode(compressed, breaks);
}

namespace {

// Inflates into a growing buffer, input piece by piece, up to the limit.
class Inflater {
  public:
    Inflater(PodBuffer<char>& out, std::size_t size_hint, const Limits& limits)
        : out_(out), cap_(limits.max_inflated_bytes) {
        if (inflateInit(&s_) != Z_OK) throw std::bad_alloc();
        // Reserved, not touched: an estimate too large costs address space only.
        out_.reserve(std::min(room_max(), std::max<std::size_t>(chunk, size_hint)));
    }
    ~Inflater() { inflateEnd(&s_); }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    void feed(const std::uint8_t* data, std::size_t n) {
        if (n == 0) return;
        if (ended_) {
            throw FormatError("invalid zlib data: bytes follow the end of the compressed stream");
        }
        seen_input_ = true;
        s_.next_in = const_cast<Bytef*>(data);
        s_.avail_in = static_cast<uInt>(n);
        while (true) {
            if (out_.size() == out_.capacity()) {
                if (out_.size() > cap_) throw too_big();
                out_.reserve(std::min(room_max(), out_.capacity() * 2));
            }
            const std::size_t room =
                std::min<std::size_t>(out_.capacity() - out_.size(), std::size_t{1} << 30);
            s_.next_out = reinterpret_cast<Bytef*>(out_.data() + out_.size());
            s_.avail_out = static_cast<uInt>(room);
            const int rc = inflate(&s_, Z_NO_FLUSH);
            out_.set_size(out_.size() + room - s_.avail_out);
            if (out_.size() > cap_) throw too_big();
            if (rc == Z_STREAM_END) {
                ended_ = true;
                if (s_.avail_in != 0) {
                    throw FormatError(
                        "invalid zlib data: bytes follow the end of the compressed stream");
                }
                return;
            }
            if (rc == Z_NEED_DICT || rc == Z_DATA_ERROR) {
                throw FormatError(std::string("invalid zlib data: ") +
                                  (s_.msg != nullptr ? s_.msg : "preset dictionary required"));
            }
            if (rc == Z_MEM_ERROR) throw std::bad_alloc();
            if (s_.avail_in == 0 && s_.avail_out != 0) return;  // wants more input
        }
    }

    void finish() {
        if (!seen_input_) throw FormatError("invalid zlib data: the dataset string is empty");
        if (!ended_) throw FormatError("invalid zlib data: the compressed data ends early");
    }

  private:
    // One byte beyond the limit tells "exactly at the limit" from "more".
    std::size_t room_max() const { return cap_ == SIZE_MAX ? cap_ : cap_ + 1; }
    FormatError too_big() const {
        return FormatError("dataset inflates to more than " + std::to_string(cap_) +
                           " bytes, the configured limit");
    }

    z_stream s_ = make_z_stream();
    PodBuffer<char>& out_;
    std::size_t cap_;
    bool ended_ = false;
    bool seen_input_ = false;
};

std::string to_string(const PodBuffer<char>& b) {
    return std::string(b.data(), b.size());
}

}  // namespace

PodBuffer<char> inflate_zlib_buffer(std::string_view compressed, const Limits& limits) {
    PodBuffer<char> out;
    Inflater z(out, compressed.size() * 8, limits);
    z.feed(reinterpret_cast<const std::uint8_t*>(compressed.data()), compressed.size());
    z.finish();
    return out;
}

std::string inflate_zlib(std::string_view compressed, const Limits& limits) {
    return to_string(inflate_zlib_buffer(compressed, limits));
}

PodBuffer<char> unpack_buffer(std::string_view base64_text, const Limits& limits) {
    PodBuffer<char> out;
    Inflater z(out, base64_text.size() / 4 * 3 * 8, limits);
    Base64Decoder decoder;
    constexpr std::size_t piece = 64 * 1024;
    std::uint8_t bytes[Base64Decoder::room(piece) + 2];
    for (std::size_t at = 0; at < base64_text.size(); at += piece) {
        z.feed(bytes, decoder.feed(base64_text.substr(at, piece), bytes));
    }
    z.feed(bytes, decoder.finish(bytes));
    z.finish();
    return out;
}

std::string unpack(std::string_view base64_text, const Limits& limits) {
    return to_string(unpack_buffer(base64_text, limits));
}

}  // namespace quorvi::dataset
