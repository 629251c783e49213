/*
 * Draws 16 bytes from libsodium's random source, overwrites the version and variant bits, and
 * writes the result as grouped hexadecimal text.
 */
#include "module/object_id.h"

#include <sodium.h>

#include <cstdint>

namespace quorvi::module {

std::string new_object_id() {
    std::uint8_t b[16];
    randombytes_buf(b, sizeof b);
    b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);  // version 4
    b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(36);
    for (int i = 0; i < 16; ++i) {
        // Dashes before bytes 4, 6, 8 and 10 turn 32 digits into 36 characters.
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        out += kHex[b[i] >> 4];
        out += kHex[b[i] & 0xF];
    }
    return out;
}

}  // namespace quorvi::module
