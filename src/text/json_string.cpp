/*
 * Writes UTF-8 text as JSON string content, copying stretches of plain ASCII in one go and
 * handling the remaining characters one by one; append_json_escaped does the work and
 * append_json_string puts the quotes around it.
 */
#include "text/json_string.h"

#include "text/utf8.h"

namespace quorvi::text {
namespace {

void append_u(std::string& out, char32_t unit) {
    static constexpr char hex[] = "0123456789ABCDEF";
    char b[6] = {'\\', 'u'};
    for (int k = 0; k < 4; ++k) b[2 + k] = hex[(unit >> (12 - 4 * k)) & 15];
    out.append(b, 6);
}

void append_ascii_escape(std::string& out, unsigned char c) {
    switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            append_u(out, c);
    }
}

}  // namespace

void append_json_string(std::string& out, std::string_view utf8, NonAscii non_ascii) {
    out.push_back('"');
    append_json_escaped(out, utf8, non_ascii);
    out.push_back('"');
}

void append_json_escaped(std::string& out, std::string_view utf8, NonAscii non_ascii) {
    std::size_t i = 0;
    while (i < utf8.size()) {
        // Runs that need no escaping are copied whole.
        std::size_t run = i;
        while (run < utf8.size()) {
            const auto c = static_cast<unsigned char>(utf8[run]);
            if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\') break;
            ++run;
        }
        out.append(utf8.data() + i, run - i);
        i = run;
        if (i == utf8.size()) break;
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            ++i;
            append_ascii_escape(out, c);
            continue;
        }
        // decode_utf8 moves i past the character, or past one byte when it is invalid, so the loop
        // always advances. A character split between two calls would come out as replacement
        // characters.
        char32_t cp = decode_utf8(utf8, i);
        if (non_ascii == NonAscii::Keep) {
            append_utf8(out, cp);
        } else if (cp >= 0x10000) {
            // U+1F600 less 0x10000 is 0xF600: its upper bits 0x3D give D83D and its lower ten,
            // 0x200, give DE00.
            cp -= 0x10000;
            append_u(out, 0xD800 + (cp >> 10));
            append_u(out, 0xDC00 + (cp & 0x3FF));
        } else {
            append_u(out, cp);
        }
    }
}

}  // namespace quorvi::text
