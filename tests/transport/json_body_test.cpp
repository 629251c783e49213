/*
 * Gives the same text and depth limit to read_json_body and to reference_json, and compares the
 * two outcomes through typed_text, so a difference in value, type or refusal fails a test. Some
 * tests also pin results directly, such as the nesting limit, the place and value of repeated keys
 * and the length of a long string, so an error shared by both readers would still show there.
 */
#include "transport/json_body.h"

#include <gtest/gtest.h>

#include <string>

#include "json_reference.h"

namespace quorvi::transport {
namespace {

using test::reference_json;
using test::typed_text;

// Repeats open and close levels times around inside: nested(2, "[", "1", "]") gives [[1]]. An
// opener holding two brackets adds two levels of depth per repeat.
std::string nested(int levels, std::string_view open, std::string_view inside,
                   std::string_view close) {
    std::string s;
    for (int i = 0; i < levels; ++i) s += open;
    s += inside;
    for (int i = 0; i < levels; ++i) s += close;
    return s;
}

// Every case is read as nlohmann's parser reads it: same values and types, same refusals.
TEST(JsonBody, ReadsAndRefusesWhatNlohmannDoes) {
    // Texts with a NUL byte are built with an explicit length, since a plain literal would be cut
    // at the NUL. The integers sit on both sides of the 64-bit limits, because nlohmann keeps
    // 18446744073709551615 as an unsigned integer but reads 18446744073709551616 as a double. The
    // raw bytes probe UTF-8 limits the same way: ed 9f bf is the last character before the
    // surrogates, ed a0 80 encodes a surrogate, and f4 90 80 80 lies just past U+10FFFF.
    const std::string cases[] = {
        // structure and blanks
        "{}",
        "[]",
        "[1,2]",
        " \t\r\n[ 1 , 2 ]\n",
        "{\"a\":{\"b\":[{\"c\":\"d\"}]}}",
        "",
        " ",
        "[1,]",
        "{,}",
        "{\"a\"}",
        "{\"a\":}",
        "{\"a\":1,}",
        "[1] x",
        "1 2",
        // a NUL byte between tokens ends the text, as it does for nlohmann
        std::string("[1]\0", 4),
        std::string("[1] \0junk", 9),
        std::string("[1\0]", 4),
        std::string("\0", 1),
        "/*c*/1",
        "{1:2}",
        "[",
        "]",
        "{\"a\":1 \"b\":2}",
        // a byte order mark only at the very start
        "\xEF\xBB\xBF[1]",
        "\xEF\xBB[1]",
        " \xEF\xBB\xBF[1]",
        "\xEF\xBB\xBF",
        // repeated keys: first place, last value
        "{\"a\":1,\"a\":2}",
        "{\"a\":1,\"b\":2,\"a\":{\"x\":3}}",
        // literals
        "[true,false,null]",
        "[tru]",
        "[nul]",
        "[True]",
        "nan",
        "-Infinity",
        "truex",
        // numbers
        "0",
        "-0",
        "[01]",
        "[-]",
        "[1.]",
        "[.5]",
        "[+1]",
        "[1e5]",
        "[1E+5]",
        "[1e-5]",
        "[-1.5e-3]",
        "[1e]",
        "[1e+]",
        "[0.1]",
        "[9223372036854775807]",
        "[9223372036854775808]",
        "[18446744073709551615]",
        "[18446744073709551616]",
        "[-9223372036854775808]",
        "[-9223372036854775809]",
        "[1e400]",
        "[-1e400]",
        "[1e-400]",
        "[4.9e-324]",
        "[123456789012345678901234567890]",
        "[1.7976931348623157e308]",
        "-",
        "1-",
        "2.5e3x",
        // escapes
        "\"abc\"",
        R"("a\"b\\c\/d\b\f\n\r\t")",
        R"("\u0041\u00e9\u20AC")",
        R"("\ud83d\ude00")",
        R"("\ud83d")",
        R"("\ud83dx")",
        R"("\ude00")",
        R"("\ud83d\u0041")",
        R"("\u12")",
        R"("\u12G4")",
        R"("\x")",
        R"("\u0000")",
        R"("\")",
        "\"\\",
        // raw bytes in strings
        std::string("\"a\0b\"", 5),
        "\"a\tb\"",
        "\"\x1f\"",
        "\"\x7f\"",
        "\"\xc3\xa9\"",
        "\"\xc3\"",
        "\"\xc3x\"",
        "\"\xc0\xaf\"",
        "\"\xc1\xbf\"",
        "\"\xe0\x80\xaf\"",
        "\"\xe0\xa0\x80\"",
        "\"\xed\x9f\xbf\"",
        "\"\xed\xa0\x80\"",
        "\"\xef\xbf\xbf\"",
        "\"\xf0\x8f\xbf\xbf\"",
        "\"\xf0\x90\x80\x80\"",
        "\"\xf4\x8f\xbf\xbf\"",
        "\"\xf4\x90\x80\x80\"",
        "\"\xf5\x80\x80\x80\"",
        "\"\xf0\x9f\x98\x80\"",
        "\"\xff\"",
        "\"\x80\"",
        "[\"\xe2\x82\"]",
        "\"unterminated",
        "\xc3\xa9",
    };
    for (const auto& text : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(typed_text(read_json_body(text, 64)), typed_text(reference_json(text, 64)));
    }
}

TEST(JsonBody, RefusesValuesNestedDeeperThanTheLimit) {
    struct Case {
        std::string text;
        bool accepted;
    };
    // A scalar may have 64 containers around it, and so may an empty container, which makes 65 in
    // all: 65 brackets around 1 are refused, 65 around nothing pass. The case with {"a":[ reaches
    // 128 levels from 64 repeats.
    const Case cases[] = {
        {nested(64, "[", "", "]"), true},
        {nested(65, "[", "", "]"), true},  // the innermost, empty, is inside 64
        {nested(66, "[", "", "]"), false},
        {nested(64, "[", "1", "]"), true},
        {nested(65, "[", "1", "]"), false},
        {nested(64, "{\"a\":", "{}", "}"), true},
        {nested(65, "{\"a\":", "{}", "}"), false},
        {nested(65, "{\"a\":", "1", "}"), false},
        {nested(64, "{\"a\":[", "7", "]}"), false},
        {nested(100000, "[", "", "]"), false},
    };
    for (const auto& k : cases) {
        // The deepest text has 200000 characters, so the trace shows just its start.
        SCOPED_TRACE(k.text.substr(0, 80));
        EXPECT_EQ(read_json_body(k.text, 64).has_value(), k.accepted);
        EXPECT_EQ(typed_text(read_json_body(k.text, 64)), typed_text(reference_json(k.text, 64)));
    }
}

// Past a few keys repeats are found through a hash: the same places and values as before.
TEST(JsonBody, ManyKeysWithRepeatsKeepFirstPlaceAndLastValue) {
    std::string text = "{";
    // Key k5 is written for i = 5, 75, 145, 215 and 285, so 285 must win, and the 300 members come
    // down to 70 keys.
    for (int i = 0; i < 300; ++i) {
        if (i > 0) text += ',';
        text += "\"k" + std::to_string(i % 70) + "\":" + std::to_string(i);
    }
    text += "}";
    const auto j = read_json_body(text, 64);
    // A refusal has to stop the test here, because the lines below dereference j.
    ASSERT_TRUE(j);
    EXPECT_EQ(j->size(), 70u);
    EXPECT_EQ(j->begin().key(), "k0");
    EXPECT_EQ((*j)["k5"], 285);
    EXPECT_EQ(typed_text(j), typed_text(reference_json(text, 64)));
}

TEST(JsonBody, LongStringsComeThroughWhole) {
    std::string payload;
    for (int i = 0; i < 200000; ++i) payload += static_cast<char>('A' + i % 26);
    payload += "\xc3\xa9\\n\\u20ac";
    const std::string text = "{\"_parameters\":[\"" + payload + "\",2]}";
    const auto j = read_json_body(text, 64);
    ASSERT_TRUE(j);
    EXPECT_EQ(typed_text(j), typed_text(reference_json(text, 64)));
    EXPECT_EQ((*j)["_parameters"][0].get<std::string>().size(), 200000u + 2 + 1 + 3);
}

}  // namespace
}  // namespace quorvi::transport
