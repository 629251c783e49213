/*
 * Converts bytes to Base64 text and back in pieces, so neither side needs the whole input at once.
 * The encoder keeps up to two bytes in carry_ between append calls, and finish pads and writes
 * them. It puts a line break only before a group that would start a new line, so none follows the
 * last line. The decoder looks each character up in a 256-entry table and keeps an unfinished
 * group in acc_ and n_ across feed calls, which its finish turns into the last bytes.
 */
#include "dataset/base64.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "dataset/types.h"

namespace quorvi::dataset {
namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Both markers have their top two bits set, while alphabet values stay below 64, so a mask of 0xC0
// tells them apart.
constexpr std::uint8_t skip = 0xFF;
constexpr std::uint8_t pad = 0xFE;

constexpr std::array<std::uint8_t, 256> make_decode_table() {
    std::array<std::uint8_t, 256> t{};
    for (auto& v : t) v = skip;
    for (std::uint8_t i = 0; i < 64; ++i) t[static_cast<unsigned char>(alphabet[i])] = i;
    t['='] = pad;
    return t;
}
constexpr auto decode_table = make_decode_table();

// The JSON form is four characters, backslash r backslash n, so the text needs no further escaping
// inside a JSON string.
std::string_view break_text(LineBreaks b) {
    switch (b) {
        case LineBreaks::CrLf:
            return "\r\n";
        case LineBreaks::JsonCrLf:
            return "\\r\\n";
        case LineBreaks::None:
            break;
    }
    return {};
}

// Packs three bytes into 24 bits and cuts them into four 6-bit indexes: "Man" is 0x4D616E, giving
// 19, 22, 5, 46 and so "TWFu".
inline void encode_group(const std::uint8_t* s, char* d) {
    const std::uint32_t v = (std::uint32_t{s[0]} << 16) | (std::uint32_t{s[1]} << 8) | s[2];
    d[0] = alphabet[v >> 18];
    d[1] = alphabet[(v >> 12) & 63];
    d[2] = alphabet[(v >> 6) & 63];
    d[3] = alphabet[v & 63];
}

// Makes room for `need` characters. Past a megabyte the text grows in steps of at least
// 32 MiB: a block that large is mapped on its own, so its pages cost memory only once written,
// while the many doubling steps it skips would each stay behind in the heap once freed.
void make_room(std::string& out, std::size_t need) {
    constexpr std::size_t kLarge = std::size_t{1} << 20;
    constexpr std::size_t kLargeStep = std::size_t{32} << 20;
    if (need <= out.capacity() || need < kLarge) return;
    // Doubling the capacity keeps repeated appends from reallocating each time once the text
    // outgrows the fixed step.
    out.reserve(std::max({need, 2 * out.capacity(), kLargeStep}));
}

}  // namespace

// Keeps a reference, so the string must outlive the encoder. start_ is an index because growth may
// move the characters.
Base64Encoder::Base64Encoder(std::string& out, LineBreaks breaks)
    : out_(out), start_(out.size()), breaks_(breaks) {}

// Completes a carried group first, then encodes straight from the input. With two bytes carried
// and n = 5, one byte fills the carry, three form a second group and one is carried on.
void Base64Encoder::append(const std::uint8_t* data, std::size_t n) {
    while (carry_n_ > 0 && carry_n_ < 3 && n > 0) {
        carry_[carry_n_++] = *data++;
        --n;
    }
    const std::size_t groups = (carry_n_ == 3 ? 1 : 0) + n / 3;
    if (groups == 0) {
        while (n > 0) carry_[carry_n_++] = *data++, --n;
        return;
    }
    const std::string_view br = break_text(breaks_);
    // An upper bound: the surplus is cut off by the resize after the groups are written. Sizing
    // first keeps d valid, as nothing reallocates while it is in use.
    const std::size_t max_breaks = br.empty() ? 0 : (column_ + groups * 4) / line_length + 1;
    const std::size_t old = out_.size();
    make_room(out_, old + groups * 4 + max_breaks * br.size());
    out_.resize(old + groups * 4 + max_breaks * br.size());
    char* d = out_.data() + old;
    auto group = [&](const std::uint8_t* s) {
        if (column_ == line_length) {
            if (!br.empty()) {
                std::memcpy(d, br.data(), br.size());
                d += br.size();
                chars_ += 2;
            }
            column_ = 0;
        }
        encode_group(s, d);
        d += 4;
        column_ += 4;
    };
    if (carry_n_ == 3) {
        group(carry_);
        carry_n_ = 0;
    }
    const std::size_t full = n / 3;
    for (std::size_t g = 0; g < full; ++g, data += 3) group(data);
    n -= full * 3;
    chars_ += groups * 4;
    out_.resize(static_cast<std::size_t>(d - out_.data()));
    while (n > 0) carry_[carry_n_++] = *data++, --n;
}

// Call after the last append, since the decoder rejects data after padding. One left-over byte
// gives two characters and "==" ("M" becomes "TQ=="), two give three and "=".
void Base64Encoder::finish() {
    if (carry_n_ == 0) return;
    std::uint8_t last[3] = {carry_[0], carry_n_ > 1 ? carry_[1] : std::uint8_t{0}, 0};
    if (column_ == line_length) {
        out_.append(break_text(breaks_));
        if (breaks_ != LineBreaks::None) chars_ += 2;
        column_ = 0;
    }
    char d[4];
    encode_group(last, d);
    if (carry_n_ == 1) d[2] = '=';
    d[3] = '=';
    out_.append(d, 4);
    column_ += 4;
    chars_ += 4;
    carry_n_ = 0;
}

// Bytes map to characters three to four, so byte 6 starts at character 8 after start_. A first
// line holds 57 bytes; those bytes must already have been encoded, and a remainder below three is
// ignored.
void Base64Encoder::rewrite_prefix(const std::uint8_t* data, std::size_t n) {
    for (std::size_t g = 0; g + 3 <= n; g += 3)
        encode_group(data + g, out_.data() + start_ + g / 3 * 4);
}

std::string base64_encode(std::string_view bytes, LineBreaks breaks) {
    std::string out;
    // A full line takes 57 bytes and the longest break is four characters; the extra 8 cover
    // append's spare break and the padded group.
    out.reserve(bytes.size() / 3 * 4 + bytes.size() / 57 * 4 + 8);
    Base64Encoder e(out, breaks);
    e.append(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    e.finish();
    return out;
}

std::size_t Base64Decoder::feed(std::string_view text, std::uint8_t* out) {
    std::uint8_t* d = out;
    const auto* begin = reinterpret_cast<const unsigned char*>(text.data());
    const auto* s = begin;
    const auto* end = s + text.size();
    auto where = [&](const unsigned char* at) {
        return std::to_string(position_ + static_cast<std::size_t>(at - begin));
    };
    while (s < end) {
        // Whole groups of four alphabet characters: the common case.
        while (n_ == 0 && !padded_ && end - s >= 4) {
            const std::uint8_t a = decode_table[s[0]], b = decode_table[s[1]],
                               c = decode_table[s[2]], e = decode_table[s[3]];
            // Leaves s where it was, so the single-character path below handles the line break,
            // padding or stray character; this loop resumes once n_ is back to 0.
            if ((a | b | c | e) & 0xC0) break;
            const std::uint32_t v =
                (std::uint32_t{a} << 18) | (std::uint32_t{b} << 12) | (std::uint32_t{c} << 6) | e;
            d[0] = static_cast<std::uint8_t>(v >> 16);
            d[1] = static_cast<std::uint8_t>(v >> 8);
            d[2] = static_cast<std::uint8_t>(v);
            d += 3;
            s += 4;
        }
        if (s == end) break;
        const std::uint8_t v = decode_table[*s++];
        if (v == skip) continue;
        if (v == pad) {
            // Padding needs at least two characters before it, as one carries only 6 bits. The
            // number of '=' signs is not checked.
            if (!padded_ && n_ < 2) {
                throw FormatError("invalid Base64: padding '=' at position " + where(s - 1));
            }
            padded_ = true;
            continue;
        }
        if (padded_)
            throw FormatError("invalid Base64: data after the padding at position " + where(s - 1));
        acc_ = (acc_ << 6) | v;
        if (++n_ == 4) {
            d[0] = static_cast<std::uint8_t>(acc_ >> 16);
            d[1] = static_cast<std::uint8_t>(acc_ >> 8);
            d[2] = static_cast<std::uint8_t>(acc_);
            d += 3;
            n_ = 0;
            acc_ = 0;
        }
    }
    // Skipped characters count too, so reported positions are zero-based offsets into the whole
    // text, across pieces.
    position_ += text.size();
    return static_cast<std::size_t>(d - out);
}

std::size_t Base64Decoder::finish(std::uint8_t* out) {
    const unsigned n = n_;
    n_ = 0;
    if (n == 1) throw FormatError("invalid Base64: the text ends in the middle of a byte");
    // Two characters hold 12 bits, of which the low 4 are dropped: "TQ" gives 1232, and 1232 >> 4
    // is 77, "M". Three hold 18 and drop 2.
    if (n == 2) {
        out[0] = static_cast<std::uint8_t>(acc_ >> 4);
        return 1;
    }
    if (n == 3) {
        out[0] = static_cast<std::uint8_t>(acc_ >> 10);
        out[1] = static_cast<std::uint8_t>(acc_ >> 2);
        return 2;
    }
    return 0;
}

void base64_decode(std::string_view text, std::string& out) {
    const std::size_t old = out.size();
    // The extra 2 bytes are for finish. The text must not lie inside `out`, which may move here.
    out.resize(old + Base64Decoder::room(text.size()) + 2);
    auto* d = reinterpret_cast<std::uint8_t*>(out.data() + old);
    Base64Decoder decoder;
    std::size_t n = decoder.feed(text, d);
    n += decoder.finish(d + n);
    out.resize(old + n);
}

}  // namespace quorvi::dataset
