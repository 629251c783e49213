#pragma once

// Reads the binary storage stream that clients send (versions 9 to 16). The reader goes by
// names, not by position: properties may come in any order, and row values out of the
// platform's order are still found. Whatever it cannot read without guessing ends in a
// FormatError that says what and where.

#include <string>
#include <string_view>

#include "dataset/dataset.h"
#include "dataset/types.h"

namespace quorvi::dataset {

inline constexpr std::uint16_t oldest_readable_version = 9;
inline constexpr std::uint16_t newest_readable_version = 16;

// The raw stream. The dataset keeps a copy (text cells point into it); the buffer form
// hands it over without one.
Dataset read_stream(std::string_view raw, const Limits& limits = {});
Dataset read_stream(PodBuffer<char> raw, const Limits& limits = {});

// Base64(zlib(stream)), as a dataset list carries it.
Dataset decode_dataset(std::string_view base64_text, const Limits& limits = {});

}  // namespace quorvi::dataset
