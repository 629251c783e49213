#pragma once

#include <compare>
#include <concepts>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace quorvi::db {

struct Date {
    int year = 1899;
    unsigned month = 12;
    unsigned day = 30;
    auto operator<=>(const Date&) const = default;
};

// A time of day, or a MySQL TIME interval (up to 838 hours either side of zero).
struct Time {
    bool negative = false;
    unsigned hour = 0;
    unsigned minute = 0;
    unsigned second = 0;
    unsigned microsecond = 0;
    auto operator<=>(const Time&) const = default;
};

struct DateTime {
    Date date;
    unsigned hour = 0;
    unsigned minute = 0;
    unsigned second = 0;
    unsigned microsecond = 0;
    auto operator<=>(const DateTime&) const = default;
};

// The zero date-time of the clients' date type: 30 December 1899, 00:00. It is a real date
// that DATE and DATETIME columns store as it is.
inline constexpr Date kZeroDate{1899, 12, 30};
inline constexpr DateTime kZeroDateTime{kZeroDate, 0, 0, 0, 0};

// Exact decimal number as text ("-12.3400"), as DECIMAL columns give it.
struct Decimal {
    std::string text;
    auto operator<=>(const Decimal&) const = default;

    // Ten-thousandths (the clients' Currency) with their four decimals: -12345 is "-1.2345".
    static Decimal from_scaled(std::int64_t ten_thousandths);
};

// Raw bytes (BLOB, BINARY, BIT): never interpreted as characters.
struct Bytes {
    std::string data;
    auto operator<=>(const Bytes&) const = default;
};

// A nullable typed value: a statement parameter or a cell of a result row. Text is UTF-8.
class Value {
  public:
    enum class Kind { Null, Int, Double, Decimal, Text, Bytes, Date, DateTime, Time, Bool };

    Value() = default;
    template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char>) Value(T v)
        : v_(static_cast<std::int64_t>(v)) {}
    Value(bool v) : v_(v) {}
    Value(double v) : v_(v) {}
    Value(std::string v) : v_(std::move(v)) {}
    Value(std::string_view v) : v_(std::string(v)) {}
    Value(const char* v) : v_(std::string(v)) {}
    Value(Decimal v) : v_(std::move(v)) {}
    Value(Bytes v) : v_(std::move(v)) {}
    Value(Date v) : v_(v) {}
    Value(DateTime v) : v_(v) {}
    Value(Time v) : v_(v) {}

    Kind kind() const noexcept { return static_cast<Kind>(v_.index()); }
    bool is_null() const noexcept { return kind() == Kind::Null; }

    // The stored alternative, or nullptr when the value holds another kind.
    template <class T>
    const T* get_if() const noexcept {
        return std::get_if<T>(&v_);
    }
    template <class T>
    T* get_if() noexcept {
        return std::get_if<T>(&v_);
    }

    bool operator==(const Value&) const = default;

    // Readers for the kinds methods expect, with a fallback for null and any other kind:
    // int32_or also falls back for an integer beyond 32 bits, double_or also takes an integer.
    std::int64_t int64_or(std::int64_t fallback) const noexcept;
    std::int32_t int32_or(std::int32_t fallback) const noexcept;
    double double_or(double fallback) const noexcept;
    // Text as it is, and "" for anything else.
    std::string text_or_empty() const;

    // Readable form for messages and tests; text kinds unquoted, null as "NULL".
    std::string to_string() const;

  private:
    std::variant<std::monostate, std::int64_t, double, Decimal, std::string, Bytes, Date, DateTime,
                 Time, bool>
        v_;
};

// Kind and readable form, for logs and test output.
std::ostream& operator<<(std::ostream& os, const Value& v);

const char* kind_name(Value::Kind kind) noexcept;

bool is_valid(const Date& d) noexcept;

std::string to_string(const Date& d);
std::string to_string(const Time& t);       // "hh:nn:ss", fractions only when present
std::string to_string(const DateTime& dt);  // "YYYY-MM-DD hh:nn:ss", fractions when present

// Strict readers for the forms clients send: "YYYY-MM-DD" or "DD/MM/YYYY" for dates, a date
// followed by " hh:nn[:ss[.fff]]" (or "T") for date-times, "hh:nn[:ss[.fff]]" for times.
std::optional<Date> parse_date(std::string_view text);
std::optional<DateTime> parse_date_time(std::string_view text);  // a bare date is midnight
std::optional<Time> parse_time(std::string_view text);

}  // namespace quorvi::db
