/*
 * Checks how received values are converted to a declared binding type, how decimals are written
 * from scaled integers, and how values are read with a fallback. Two parameterised suites feed
 * tables of cases to bind_value: one compares the kind and value that come back, the other the
 * exact text and code of the Error thrown. The plain tests call Decimal::from_scaled and the Value
 * readers directly. No case opens a database connection or depends on another.
 */
#include "module/db/binding.h"

#include <gtest/gtest.h>

#include <limits>

#include "module/db/error.h"

namespace quorvi::db {
namespace {

// The tables below fill these fields by position. Since `received` and `bound` have the same type,
// swapping them would still compile and turn each conversion round.
struct BindCase {
    BindingType type;
    Value received;
    Value bound;
};

// GoogleTest finds this overload by argument-dependent lookup and uses it to show the parameter of
// a failing case, so it has to stay in the namespace of BindCase. Without it the case would be
// printed as raw bytes.
void PrintTo(const BindCase& c, std::ostream* os) {
    *os << binding_name(c.type) << " <- " << kind_name(c.received.kind()) << " '"
        << c.received.to_string() << "'";
}

class BindValueTest : public ::testing::TestWithParam<BindCase> {};

TEST_P(BindValueTest, ConvertsToTheBindingType) {
    const BindCase& c = GetParam();
    Value bound = bind_value(c.type, c.received, "COL");
    // The kind is checked on its own so that the test does not rest on how equality treats values
    // of different kinds, and so that a failure tells a wrong type from a wrong value.
    EXPECT_EQ(bound.kind(), c.bound.kind()) << bound.to_string();
    EXPECT_EQ(bound, c.bound) << bound.to_string();
}

// Nulls: the empty value of each type; only Variant keeps the null.
INSTANTIATE_TEST_SUITE_P(
    NullRules, BindValueTest,
    ::testing::Values(BindCase{BindingType::Text, Value(), Value("")},
                      BindCase{BindingType::Integer, Value(), Value(0)},
                      BindCase{BindingType::Int64, Value(), Value(0)},
                      BindCase{BindingType::Float, Value(), Value(0.0)},
                      BindCase{BindingType::Extended, Value(), Value(0.0)},
                      BindCase{BindingType::Currency, Value(), Value(Decimal{"0.0000"})},
                      BindCase{BindingType::Date, Value(), Value(Date{1899, 12, 30})},
                      BindCase{BindingType::DateTime, Value(), Value(kZeroDateTime)},
                      BindCase{BindingType::Time, Value(), Value(Time{})},
                      BindCase{BindingType::Blob, Value(), Value(Bytes{})},
                      BindCase{BindingType::Bytes, Value(), Value(Bytes{})},
                      BindCase{BindingType::Variant, Value(), Value()}));

// Currency is rounded to four decimals: 1.23456 becomes 1.2346, while exact ties go to the even
// digit, so 0.00005 gives 0.0000 and 0.00015 gives 0.0002. Integer text may carry surrounding
// spaces or a plus sign, and dates may be written year first or as day/month/year. Converting
// between date and time kinds drops the part the target lacks; a missing time becomes midnight and
// a missing date becomes kZeroDate.
INSTANTIATE_TEST_SUITE_P(
    Conversions, BindValueTest,
    ::testing::Values(
        BindCase{BindingType::Integer, Value("12"), Value(12)},
        BindCase{BindingType::Integer, Value(" -7 "), Value(-7)},
        BindCase{BindingType::Integer, Value("+2147483647"), Value(2147483647)},
        BindCase{BindingType::Integer, Value(2.5), Value(2)},  // ties to even
        BindCase{BindingType::Integer, Value(3.5), Value(4)},
        BindCase{BindingType::Integer, Value(true), Value(1)},
        BindCase{BindingType::Integer, Value(Decimal{"12.50"}), Value(12)},
        BindCase{BindingType::Int64, Value("9223372036854775807"),
                 Value(std::numeric_limits<std::int64_t>::max())},
        BindCase{BindingType::Int64, Value(Decimal{"-9223372036854775808"}),
                 Value(std::numeric_limits<std::int64_t>::min())},
        BindCase{BindingType::Float, Value("2.25"), Value(2.25)},
        BindCase{BindingType::Float, Value("1,5"), Value(1.5)},  // the clients' decimal comma
        BindCase{BindingType::Float, Value(3), Value(3.0)},
        BindCase{BindingType::Extended, Value(Decimal{"-0.125"}), Value(-0.125)},
        BindCase{BindingType::Currency, Value(1.23456), Value(Decimal{"1.2346"})},
        BindCase{BindingType::Currency, Value("10"), Value(Decimal{"10.0000"})},
        BindCase{BindingType::Currency, Value("-3,14159"), Value(Decimal{"-3.1416"})},
        BindCase{BindingType::Currency, Value(Decimal{"0.00005"}), Value(Decimal{"0.0000"})},
        BindCase{BindingType::Currency, Value(Decimal{"0.00015"}), Value(Decimal{"0.0002"})},
        BindCase{BindingType::Currency, Value(7), Value(Decimal{"7.0000"})},
        BindCase{BindingType::Date, Value("2024-02-29"), Value(Date{2024, 2, 29})},
        BindCase{BindingType::Date, Value("29/02/2024"), Value(Date{2024, 2, 29})},
        BindCase{BindingType::Date, Value(DateTime{{2024, 5, 6}, 7, 8, 9, 0}),
                 Value(Date{2024, 5, 6})},
        BindCase{BindingType::DateTime, Value("2024-01-02 03:04:05"),
                 Value(DateTime{{2024, 1, 2}, 3, 4, 5, 0})},
        BindCase{BindingType::DateTime, Value("2024-01-02T03:04:05.25"),
                 Value(DateTime{{2024, 1, 2}, 3, 4, 5, 250000})},
        BindCase{BindingType::DateTime, Value(Date{2024, 1, 2}),
                 Value(DateTime{{2024, 1, 2}, 0, 0, 0, 0})},
        BindCase{BindingType::DateTime, Value(Time{false, 10, 30, 0, 0}),
                 Value(DateTime{kZeroDate, 10, 30, 0, 0})},
        BindCase{BindingType::Time, Value("10:30"), Value(Time{false, 10, 30, 0, 0})},
        BindCase{BindingType::Time, Value("2024-01-02 03:04:05"), Value(Time{false, 3, 4, 5, 0})},
        BindCase{BindingType::Time, Value(DateTime{{2024, 1, 2}, 23, 59, 58, 0}),
                 Value(Time{false, 23, 59, 58, 0})},
        BindCase{BindingType::Text, Value(42), Value("42")},
        BindCase{BindingType::Text, Value(Date{2024, 1, 2}), Value("2024-01-02")},
        BindCase{BindingType::Text, Value(Bytes{"raw"}), Value("raw")},
        BindCase{BindingType::Blob, Value("abc"), Value(Bytes{"abc"})},
        BindCase{BindingType::Variant, Value(5), Value(5)}));

// `message` is the whole expected text, so wording and quoting are both checked. It points at a
// string literal, which outlives the copies GoogleTest keeps of the case.
struct BindErrorCase {
    BindingType type;
    Value received;
    const char* message;
};

class BindValueErrorTest : public ::testing::TestWithParam<BindErrorCase> {};

TEST_P(BindValueErrorTest, FailsWithAMessageNamingTheColumn) {
    const BindErrorCase& c = GetParam();
    try {
        // The column name passed here is spelled out in each expected message, so they must change
        // together.
        bind_value(c.type, c.received, "CODSEC");
        FAIL() << "no error for " << c.received.to_string();
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), c.message);
        // The conversion fails without a server taking part, so the error carries 0 where a server
        // error number would be.
        EXPECT_EQ(e.code(), 0u);
    }
}

// Malformed text and numbers out of range get different messages: 3000000000 is well formed but
// above 2147483647, whereas the text 12.5 is no integer at all, even though the number 2.5 is
// accepted and rounded. Dates are checked against the calendar, so 29 February fails for 2023. An
// integer is refused for Date instead of being read as a count of days.
INSTANTIATE_TEST_SUITE_P(
    Cases, BindValueErrorTest,
    ::testing::Values(
        BindErrorCase{BindingType::Integer, Value("abc"),
                      "'abc' is not a valid integer value for column 'CODSEC'"},
        BindErrorCase{BindingType::Integer, Value(""),
                      "'' is not a valid integer value for column 'CODSEC'"},
        BindErrorCase{BindingType::Integer, Value("12.5"),
                      "'12.5' is not a valid integer value for column 'CODSEC'"},
        BindErrorCase{BindingType::Integer, Value("3000000000"),
                      "'3000000000' is out of the range of integer values for column 'CODSEC'"},
        BindErrorCase{BindingType::Int64, Value("99999999999999999999"),
                      "'99999999999999999999' is out of the range of 64-bit integer values "
                      "for column 'CODSEC'"},
        BindErrorCase{BindingType::Float, Value("1.234,56"),
                      "'1.234,56' is not a valid floating-point value for column 'CODSEC'"},
        BindErrorCase{BindingType::Float, Value("nan"),
                      "'nan' is not a valid floating-point value for column 'CODSEC'"},
        BindErrorCase{BindingType::Currency, Value("R$ 5"),
                      "'R$ 5' is not a valid currency value for column 'CODSEC'"},
        BindErrorCase{BindingType::Date, Value("2023-02-29"),
                      "'2023-02-29' is not a valid date value for column 'CODSEC'"},
        BindErrorCase{BindingType::Date, Value(5),
                      "cannot convert the integer value '5' to date for column 'CODSEC'"},
        BindErrorCase{BindingType::DateTime, Value(Time{false, 25, 0, 0, 0}),
                      "'25:00:00' is not a valid date-time value for column 'CODSEC'"},
        BindErrorCase{BindingType::Time, Value("25:00:00x"),
                      "'25:00:00x' is not a valid time value for column 'CODSEC'"}));

// Exact Currency text: four decimals, the sign kept for values under one unit.
TEST(DecimalFromScaled, WritesFourDecimals) {
    // The scaled integer counts ten-thousandths, so -12345 is -1.2345. For -5 the whole part is 0
    // and has no sign of its own to print. The smallest 64-bit value is listed because its
    // negation does not fit in std::int64_t.
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "0.0000"},
        {5, "0.0005"},
        {-5, "-0.0005"},
        {-12345, "-1.2345"},
        {10000, "1.0000"},
        {std::numeric_limits<std::int64_t>::max(), "922337203685477.5807"},
        {std::numeric_limits<std::int64_t>::min(), "-922337203685477.5808"},
    };
    for (const auto& [scaled, text] : cases) EXPECT_EQ(Decimal::from_scaled(scaled).text, text);
}

// What methods read out of result cells and bound rows: the fallback for null, for other
// kinds, and for an integer a 32-bit reader cannot hold.
TEST(ValueReaders, FallBackForNullOtherKindsAndOutOfRange) {
    // 2^40 needs more than 32 bits, and its low 32 bits are all zero, so plain truncation would
    // return 0 instead of the fallback.
    const Value big(std::int64_t{1} << 40);
    EXPECT_EQ(Value(7).int32_or(-1), 7);
    EXPECT_EQ(big.int32_or(-1), -1);
    EXPECT_EQ(big.int64_or(-1), std::int64_t{1} << 40);
    EXPECT_EQ(Value().int32_or(-1), -1);
    // The readers do not parse: the text "7" and the decimal 7.5 both give the fallback, though
    // bind_value converts such values.
    EXPECT_EQ(Value("7").int64_or(-1), -1);
    EXPECT_EQ(Value(Decimal{"7.5"}).double_or(-1.0), -1.0);
    EXPECT_EQ(Value(2.5).double_or(-1.0), 2.5);
    // An integer is widened for double_or, unlike the decimal above.
    EXPECT_EQ(Value(3).double_or(-1.0), 3.0);
    EXPECT_EQ(Value("abc").text_or_empty(), "abc");
    // Null and non-text values both read as empty, so a caller cannot tell them from an empty text
    // by this result.
    EXPECT_EQ(Value(3).text_or_empty(), "");
    EXPECT_EQ(Value().text_or_empty(), "");
}

}  // namespace
}  // namespace quorvi::db
