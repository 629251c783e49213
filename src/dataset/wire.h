/*
 * Stores and loads fixed-width numbers byte by byte with shifts, so neither host byte order nor
 * alignment matters. The put functions return the position after what they wrote, so calls can be
 * chained; the get functions leave advancing to the caller. None of them checks bounds.
 */
#pragma once

// Little-endian fields of the stream, and the x87 extended format of dtExtended.

#include <cmath>
#include <cstdint>
#include <cstring>

namespace quorvi::dataset::wire {

inline std::uint8_t* put16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    return p + 2;
}
inline std::uint8_t* put32(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
    return p + 4;
}
inline std::uint8_t* put64(std::uint8_t* p, std::uint64_t v) {
    put32(p, static_cast<std::uint32_t>(v));
    return put32(p + 4, static_cast<std::uint32_t>(v >> 32));
}
// Copying the bit pattern keeps negative zero and NaN payloads, and avoids reading a double
// through an integer pointer.
inline std::uint8_t* put_double(std::uint8_t* p, double d) {
    std::uint64_t v;
    std::memcpy(&v, &d, 8);
    return put64(p, v);
}
inline std::uint8_t* put_float(std::uint8_t* p, float f) {
    std::uint32_t v;
    std::memcpy(&v, &f, 4);
    return put32(p, v);
}

inline std::uint16_t get16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
// Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more would not fit
// after shifting by 24.
inline std::uint32_t get32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
           (std::uint32_t{p[3]} << 24);
}
inline std::uint64_t get64(const std::uint8_t* p) {
    return get32(p) | (std::uint64_t{get32(p + 4)} << 32);
}
inline double get_double(const std::uint8_t* p) {
    const std::uint64_t v = get64(p);
    double d;
    std::memcpy(&d, &v, 8);
    return d;
}
inline float get_float(const std::uint8_t* p) {
    const std::uint32_t v = get32(p);
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}

// 10 bytes: 64-bit mantissa with explicit integer bit, then sign and 15-bit exponent.
inline std::uint8_t* put_extended(std::uint8_t* p, double d) {
    std::uint64_t bits;
    std::memcpy(&bits, &d, 8);
    const auto sign = static_cast<std::uint16_t>((bits >> 63) << 15);
    const auto exp = static_cast<int>((bits >> 52) & 0x7FF);
    const std::uint64_t frac = bits & ((std::uint64_t{1} << 52) - 1);
    std::uint64_t mant = 0;
    int e = 0;
    // Infinity and NaN keep an all-ones exponent; the shifted fraction preserves the NaN payload.
    if (exp == 0x7FF) {
        e = 0x7FFF;
        mant = (std::uint64_t{1} << 63) | (frac << 11);
    } else if (exp == 0 && frac != 0) {
        // Subnormals have no implied leading bit, so the mantissa is shifted until bit 63 is set.
        // For 2^-1074 that takes 52 steps, and e goes from 15361 to 15309.
        mant = frac << 11;
        e = 1 - 1023 + 16383;
        while ((mant >> 63) == 0) {
            mant <<= 1;
            --e;
        }
    } else if (exp != 0) {
        // Rebiases the exponent: 1.0 has exp 1023, giving e = 16383 and a mantissa of just bit 63.
        // Zero reaches no branch and keeps both at 0.
        e = exp - 1023 + 16383;
        mant = (std::uint64_t{1} << 63) | (frac << 11);
    }
    p = put64(p, mant);
    return put16(p, static_cast<std::uint16_t>(sign | e));
}

inline double get_extended(const std::uint8_t* p) {
    const std::uint64_t mant = get64(p);
    const std::uint16_t se = get16(p + 8);
    const int e = se & 0x7FFF;
    double v;
    if (e == 0x7FFF) {
        // The shift drops the integer bit, so only a zero fraction means infinity; a NaN's payload
        // is not carried over.
        v = (mant << 1) == 0 ? HUGE_VAL : std::nan("");
    } else {
        // The cast rounds 64 mantissa bits to a double's 53. For 1.0 this is 2^63 scaled by -63.
        v = std::ldexp(static_cast<double>(mant), e - 16383 - 63);
    }
    return (se & 0x8000) ? -v : v;
}

}  // namespace quorvi::dataset::wire
