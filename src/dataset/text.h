#pragma once

// Text conversions between our internal UTF-8 and the stream's two text encodings:
// Windows-1252 (Ansi columns) and UTF-16LE (wide columns and every name in the stream).

#include <cstddef>
#include <string>
#include <string_view>

namespace quorvi::dataset::text {

// A character outside Windows-1252, or a byte that is not valid UTF-8, becomes '?'.
void utf8_to_cp1252(std::string_view utf8, std::string& out);
// Lossless: the five bytes Windows-1252 leaves undefined map to U+0081, U+008D, ...
void cp1252_to_utf8(std::string_view bytes, std::string& out);

// Invalid UTF-8 becomes U+FFFD.
void utf8_to_utf16le(std::string_view utf8, std::string& out);

// The same conversions into a buffer large enough: utf8.size() bytes for Windows-1252,
// 2 * utf8.size() for UTF-16, 3 * bytes.size() for UTF-8 from Windows-1252, and
// 3 * bytes.size() / 2 + 3 for UTF-8 from UTF-16. They return the number of bytes written.
std::size_t utf8_to_cp1252(std::string_view utf8, char* out);
std::size_t utf8_to_utf16le(std::string_view utf8, char* out);
std::size_t cp1252_to_utf8(std::string_view bytes, char* out);
std::size_t utf16le_to_utf8(std::string_view bytes, char* out);
// An unpaired surrogate becomes U+FFFD; an odd byte count ignores the last byte (callers
// check the length first).
void utf16le_to_utf8(std::string_view bytes, std::string& out);

}  // namespace quorvi::dataset::text
