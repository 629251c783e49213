#pragma once

// Base64 (standard alphabet, '=' padding) as the platform writes it: a line break after
// every 76 characters and none after the last line.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quorvi::dataset {

enum class LineBreaks : std::uint8_t {
    CrLf,      // CR LF, for the text itself
    JsonCrLf,  // the six characters \r\n, for text written straight into a JSON string
    None,
};

// Appends Base64 text to a string as bytes arrive.
class Base64Encoder {
  public:
    static constexpr std::size_t line_length = 76;

    Base64Encoder(std::string& out, LineBreaks breaks);

    void append(const std::uint8_t* data, std::size_t n);
    // Writes the last group with its padding.
    void finish();
    // Characters of the text (a CR LF counts two), whatever the escaping.
    std::size_t chars() const { return chars_; }
    // Rewrites the text of the first bytes, which must be whole groups on the first line.
    void rewrite_prefix(const std::uint8_t* data, std::size_t n);

  private:
    std::string& out_;
    std::size_t start_;
    LineBreaks breaks_;
    std::uint8_t carry_[3] = {};
    unsigned carry_n_ = 0;
    unsigned column_ = 0;
    std::size_t chars_ = 0;
};

std::string base64_encode(std::string_view bytes, LineBreaks breaks = LineBreaks::CrLf);

// Decodes Base64 piece by piece, skipping every character outside the alphabet (line
// breaks, blanks). Accepts missing padding; throws FormatError for a dangling character or
// text after the padding.
class Base64Decoder {
  public:
    // Room `out` needs for a piece of text.
    static constexpr std::size_t room(std::size_t text_size) { return text_size / 4 * 3 + 3; }
    // Decodes the next piece; returns the number of bytes written.
    std::size_t feed(std::string_view text, std::uint8_t* out);
    // The bytes of a last, shortened group (up to 2); throws for a dangling character.
    std::size_t finish(std::uint8_t* out);

  private:
    std::uint32_t acc_ = 0;
    unsigned n_ = 0;
    bool padded_ = false;
    std::size_t position_ = 0;  // characters seen, for messages
};

// The whole text at once, appended to `out`.
void base64_decode(std::string_view text, std::string& out);

}  // namespace quorvi::dataset
