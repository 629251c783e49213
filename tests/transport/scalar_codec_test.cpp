/*
 * Covers both directions of the scalar conversions: argument_from_path and argument_from_json turn
 * request text or JSON into an Argument of the declared ParamType, and append_result_json and
 * append_json_double write results as JSON text. Input that does not fit its type must raise
 * ConversionError rather than yield a nearby value. Currency is an integer count of
 * ten-thousandths throughout, so 12.345 is held as 123450.
 */
#include "transport/scalar_codec.h"

#include <gtest/gtest.h>

#include <limits>

#include "transport/json_text.h"

namespace quorvi::transport {
namespace {

using json = nlohmann::ordered_json;

struct PathCase {
    std::string text;
    ParamType type;
    Argument expected;
};

TEST(PathArguments, ConvertByDeclaredType) {
    // Currency rounds halves away from zero at the fourth decimal: -0.00005 is half a unit and
    // becomes -1, and 0.99995 carries over to 10000 units. The largest amount fills a signed
    // 64-bit integer exactly. 9007199254740993 is 2^53 + 1, which a double cannot hold, so a
    // detour through double would lose the last digit. The text null gives a null argument even
    // for String, while empty text stays an empty string.
    const PathCase cases[] = {
        {"abc", ParamType::String, std::string("abc")},
        {"", ParamType::String, std::string("")},
        {"null", ParamType::String, std::monostate{}},
        {"null", ParamType::Integer, std::monostate{}},
        {"-42", ParamType::Integer, std::int32_t{-42}},
        {"+7", ParamType::Integer, std::int32_t{7}},
        {"TRUE", ParamType::Integer, std::int32_t{1}},
        {"false", ParamType::Integer, std::int32_t{0}},
        {"2147483647", ParamType::Integer, std::int32_t{2147483647}},
        {"9007199254740993", ParamType::Int64, std::int64_t{9007199254740993}},
        {"True", ParamType::Boolean, true},
        {"fAlSe", ParamType::Boolean, false},
        {"0", ParamType::Boolean, false},
        {"-3", ParamType::Boolean, true},
        {"1.5", ParamType::Double, 1.5},
        {"-2e3", ParamType::Double, -2000.0},
        {"12.34567", ParamType::Currency, Currency{123457}},
        {"-0.00005", ParamType::Currency, Currency{-1}},
        {"10", ParamType::Currency, Currency{100000}},
        {"922337203685477.5807", ParamType::Currency, Currency{9223372036854775807}},
        {"0.99995", ParamType::Currency, Currency{10000}},
        {"2024-02-29", ParamType::DateTime, DateTime{2024, 2, 29, 0, 0, 0}},
        {"2024-02-29 23:59:58", ParamType::DateTime, DateTime{2024, 2, 29, 23, 59, 58}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text + " as " + std::string(to_string(c.type)));
        // Argument is a variant, so equality needs the same alternative as well as the same value:
        // an Int64 result of 7 would not match an int32_t 7.
        EXPECT_EQ(argument_from_path(c.text, c.type), c.expected);
    }
}

TEST(PathArguments, RejectTextThatIsNotOfTheType) {
    // Several entries sit one step past a valid value: 2147483648 is one above the int32 maximum,
    // 2023 has no 29 February, and hour 24 is out of range. Empty text is refused for numbers
    // though String accepts it, and bytes that are not valid UTF-8 are refused even for String.
    const std::pair<std::string, ParamType> cases[] = {
        {"abc", ParamType::Integer},
        {"2147483648", ParamType::Integer},
        {"1.5", ParamType::Integer},
        {"", ParamType::Integer},
        {"12a", ParamType::Int64},
        {"yes", ParamType::Boolean},
        {"1,5", ParamType::Double},
        {"nan", ParamType::Double},
        {"inf", ParamType::Double},
        {"0x10", ParamType::Double},
        {"1.2.3", ParamType::Currency},
        {"", ParamType::Currency},
        {"2023-02-29", ParamType::DateTime},
        {"2024-13-01", ParamType::DateTime},
        {"2024-01-01T10:00:00", ParamType::DateTime},
        {"2024-01-01 24:00:00", ParamType::DateTime},
        {"01/02/2024", ParamType::DateTime},
        {"x", ParamType::DataSets},
        {std::string("\xff\xfe"), ParamType::String},
    };
    for (const auto& [text, type] : cases) {
        SCOPED_TRACE(text + " as " + std::string(to_string(type)));
        EXPECT_THROW(argument_from_path(text, type), ConversionError);
    }
}

TEST(JsonArguments, ConvertByDeclaredType) {
    EXPECT_EQ(argument_from_json(json("x"), ParamType::String), Argument(std::string("x")));
    EXPECT_EQ(argument_from_json(json(nullptr), ParamType::Integer), Argument(std::monostate{}));
    EXPECT_EQ(argument_from_json(json(5), ParamType::Integer), Argument(std::int32_t{5}));
    // A float is accepted as an integer when it has no fraction, so 5.0 passes here and 1.5 is
    // refused below.
    EXPECT_EQ(argument_from_json(json(5.0), ParamType::Integer), Argument(std::int32_t{5}));
    EXPECT_EQ(argument_from_json(json(true), ParamType::Boolean), Argument(true));
    EXPECT_EQ(argument_from_json(json(12345678901LL), ParamType::Int64),
              Argument(std::int64_t{12345678901LL}));
    EXPECT_EQ(argument_from_json(json(2.5), ParamType::Currency), Argument(Currency{25000}));
    EXPECT_EQ(argument_from_json(json("2020-01-02"), ParamType::DateTime),
              Argument(DateTime{2020, 1, 2, 0, 0, 0}));
    auto list = argument_from_json(json::object({{"type", "x"}}), ParamType::DataSets);
    EXPECT_TRUE(std::holds_alternative<DatasetListArg>(list));

    EXPECT_THROW(argument_from_json(json(1.5), ParamType::Integer), ConversionError);
    // 4294967296 is 2^32; cut to 32 bits it would silently become 0.
    EXPECT_THROW(argument_from_json(json(4294967296LL), ParamType::Integer), ConversionError);
    EXPECT_THROW(argument_from_json(json::array(), ParamType::String), ConversionError);
    EXPECT_THROW(argument_from_json(json("x"), ParamType::DataSets), ConversionError);
    EXPECT_THROW(argument_from_json(json(20200102), ParamType::DateTime), ConversionError);
    // Integral floats beyond 64 bits have no integer form (they came out as the lowest one).
    for (const double beyond : {0x1p63, -0x1p64, 7e45}) {
        for (const ParamType t : {ParamType::Integer, ParamType::Int64})
            EXPECT_THROW(argument_from_json(json(beyond), t), ConversionError) << beyond;
    }
    // -2^63 is exactly the lowest int64 and must pass, while 2^63 above must fail. The upper bound
    // needs care because the int64 maximum, converted to double, rounds up to 2^63.
    EXPECT_EQ(argument_from_json(json(-0x1p63), ParamType::Int64),
              Argument(std::numeric_limits<std::int64_t>::min()));
}

std::string result_json(Result r) {
    std::string out;
    append_result_json(out, r, EncodeContext{});
    return out;
}

TEST(Results, EncodeAsClientsReadThem) {
    EXPECT_EQ(result_json(std::string("a\"b\\c\r\n")), R"("a\"b\\c\r\n")");
    EXPECT_EQ(result_json(std::string("ação")), R"("a\u00E7\u00E3o")");
    // Characters beyond U+FFFF need two escapes: U+1F600 is written as the surrogate pair D83D
    // DE00.
    EXPECT_EQ(result_json(std::string("\xF0\x9F\x98\x80")), R"("\uD83D\uDE00")");
    EXPECT_EQ(result_json(std::int32_t{-7}), "-7");
    EXPECT_EQ(result_json(std::int64_t{12345678901LL}), "12345678901");
    EXPECT_EQ(result_json(true), "true");
    EXPECT_EQ(result_json(NullResult{}), "null");
    // NoResult appends nothing at all, unlike NullResult, which writes null.
    EXPECT_EQ(result_json(NoResult{}), "");
    EXPECT_EQ(result_json(Currency{123450}), "12.345");
    // The whole part is zero here, so the minus sign has to be written separately from it.
    EXPECT_EQ(result_json(Currency{-5}), "-0.0005");
    EXPECT_EQ(result_json(Currency{100000}), "10");
}

TEST(Results, DoublesUseFifteenDigitsAndDelphiExponents) {
    // Fifteen significant digits decide the form: 123456789012345 still fits and stays plain,
    // while 1e15 needs sixteen and switches to an exponent. On the small side 0.00001 stays plain
    // and 0.000001 becomes 1E-6. Exponents carry no plus sign and no leading zeros.
    const std::pair<double, const char*> cases[] = {
        {0.0, "0"},
        {42.0, "42"},
        {-1.5, "-1.5"},
        {0.1, "0.1"},
        {1.0 / 3, "0.333333333333333"},
        {1e20, "1E20"},
        {1.5e-7, "1.5E-7"},
        {123456789012345.0, "123456789012345"},
        {1e15, "1E15"},
        {0.0001, "0.0001"},
        {0.00001, "0.00001"},
        {0.000001, "1E-6"},
        {9851.0, "9851"},
        {-2.5e-10, "-2.5E-10"},
    };
    for (const auto& [v, text] : cases) {
        std::string out;
        append_json_double(out, v);
        EXPECT_EQ(out, text) << v;
    }
}

}  // namespace
}  // namespace quorvi::transport
