// The text library: UTF-8 walking, case-insensitive names, JSON string literals.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "text/ascii.h"
#include "text/json_string.h"
#include "text/utf8.h"

namespace quorvi::text {
namespace {

// A bad sequence is not swallowed whole: its first byte becomes U+FFFD and decoding resumes at the
// very next byte. So E0 80 AF gives three replacements, and the '(' after a lone C3 survives as
// itself.
TEST(Utf8, EachCharacterDecodesOrBecomesOneReplacementPerByte) {
    struct Case {
        std::string_view in;
        std::vector<char32_t> code_points;
    };
    const Case cases[] = {
        {"a\u00e7\u20ac\U0001F600", {'a', 0xE7, 0x20AC, 0x1F600}},
        {"\xEF\xBF\xBD", {0xFFFD}},                              // a U+FFFD in the text
        {"\xC3", {0xFFFD}},                                      // cut short at the end
        {"\xC3(", {0xFFFD, '('}},                                // continuation missing
        {"\xC0\x80", {0xFFFD, 0xFFFD}},                          // overlong NUL
        {"\xE0\x80\xAF", {0xFFFD, 0xFFFD, 0xFFFD}},              // overlong '/'
        {"\xED\xA0\x80", {0xFFFD, 0xFFFD, 0xFFFD}},              // a surrogate
        {"\xF4\x90\x80\x80", {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},  // past U+10FFFF
        {"\x80z", {0xFFFD, 'z'}},                                // a lone continuation byte
        {"\xFF", {0xFFFD}},
    };
    for (const auto& k : cases) {
        std::vector<char32_t> got;
        for_each_code_point(k.in, [&](char32_t c) { got.push_back(c); });
        EXPECT_EQ(got, k.code_points) << k.in;
    }
}

// The offset is that of the byte that starts the bad sequence, not of the byte that spoils it: in
// "x\xED\xA0\x80" the A0 at 2 makes it a surrogate, yet the answer is 1. A valid text, the empty
// one included, gives npos.
TEST(Utf8, TheFirstBadByteIsFound) {
    constexpr auto ok = std::string_view::npos;
    const std::pair<std::string_view, std::size_t> cases[] = {
        {"", ok},
        {"a\u00e7\u00e3o \u20ac \U0001F600 \uFFFD", ok},
        {"ab\xE7", 2},            // Windows-1252 "ç"
        {"a\xC3", 1},             // cut short
        {"\xC0\x80", 0},          // overlong
        {"x\xED\xA0\x80", 1},     // surrogate
        {"\xF4\x90\x80\x80", 0},  // past U+10FFFF
        {"\xE2\x82", 0},
        {"ten bytes \xE2\x82", 10},  // after a run of ASCII
    };
    for (const auto& [s, at] : cases) {
        EXPECT_EQ(invalid_utf8_at(s), at) << s;
        EXPECT_EQ(is_valid_utf8(s), at == ok) << s;
    }
}

TEST(Utf8, Counts) {
    EXPECT_EQ(code_point_count("a\u00e7\u00e3o"), 4u);
    EXPECT_EQ(code_point_count("plain ascii text"), 16u);
    // One unit for 'a', one for the two bytes C3 A7 and two for the four-byte emoji make 4.
    EXPECT_EQ(utf16_length("a\xC3\xA7\xF0\x9F\x98\x80"), 4u);  // the emoji takes two units
    EXPECT_EQ(utf16_length("a\xC3"), 2u);                      // the bad byte is one U+FFFD
    EXPECT_TRUE(is_ascii("twelve bytes"));
    // Seven ASCII bytes come first, so the eighth byte is the one that must be noticed.
    EXPECT_FALSE(is_ascii("eight b\xC3\xA7"));
}

TEST(Utf8, EncodingRoundTrips) {
    // The values cover encodings of one to four bytes, with U+0800 and U+10000 as the lowest that
    // need three and four, and U+10FFFF as the highest code point there is.
    for (const char32_t c : {U'a', U'\u00e7', U'\u0800', U'\uFFFD', U'\U00010000', U'\U0010FFFF'}) {
        std::string s;
        append_utf8(s, c);
        std::size_t i = 0;
        EXPECT_EQ(decode_utf8(s, i), c);
        // decode_utf8() moves i past what it consumed, so ending at the size shows that no byte
        // was left over.
        EXPECT_EQ(i, s.size());
    }
}

TEST(Ascii, NamesCompareWithoutRegardToCase) {
    EXPECT_TRUE(iequals("CodSec", "CODSEC"));
    EXPECT_TRUE(iequals("", ""));
    EXPECT_FALSE(iequals("CODSEC", "CODSE"));
    // '[' and '{' differ only in bit 0x20, as 'A' and 'a' do, so folding by that bit without
    // checking for a letter would make them equal.
    EXPECT_FALSE(iequals("a[", "A{"));              // only letters fold
    EXPECT_FALSE(iequals("\xC3\x87", "\xC3\xA7"));  // Ç and ç are not ASCII
    EXPECT_EQ(lower_ascii("Ação-X"), "ação-x");
}

TEST(JsonString, EscapesAndNonAsciiCharacters) {
    struct Case {
        std::string_view in;
        std::string escaped;  // NonAscii::Escape
        std::string kept;     // NonAscii::Keep
    };
    // The two modes differ only for valid non-ASCII text; control characters are escaped and bad
    // bytes replaced in both, while 0x7F and '/' stay raw. Beyond U+FFFF, Escape writes a
    // surrogate pair: 1F600 less 10000 is F600, whose upper and lower ten bits give D83D and DE00.
    // The case that starts with NUL passes its length, since a plain literal would end there.
    const Case cases[] = {
        {"", R"("")", R"("")"},
        {"plain", R"("plain")", R"("plain")"},
        {"q\"b\\s/", R"("q\"b\\s/")", R"("q\"b\\s/")"},
        {"\b\f\n\r\t", R"("\b\f\n\r\t")", R"("\b\f\n\r\t")"},
        {std::string_view("\x00\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001F\x7f\"",
         "\"\\u0000\\u0001\\u001F\x7f\""},
        {"a\u00e7\u00e3o \u20ac", R"("a\u00E7\u00E3o \u20AC")", "\"a\u00e7\u00e3o \u20ac\""},
        {"\U0001F600", R"("\uD83D\uDE00")", "\"\U0001F600\""},
        {"x\xC3(\xFF", R"("x\uFFFD(\uFFFD")", "\"x\uFFFD(\uFFFD\""},
    };
    for (const auto& k : cases) {
        // Starting from "[" shows that the function appends and keeps what the string already
        // holds.
        std::string escaped = "[";
        append_json_string(escaped, k.in);
        EXPECT_EQ(escaped, "[" + k.escaped) << k.in;
        std::string kept;
        append_json_string(kept, k.in, NonAscii::Keep);
        EXPECT_EQ(kept, k.kept) << k.in;
    }
}

}  // namespace
}  // namespace quorvi::text
