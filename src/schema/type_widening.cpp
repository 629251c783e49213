/*
 * Reduces two type spellings to a family and a few numbers, then orders them by those numbers.
 * parse cuts a spelling into base word, arguments and sign, and gives it a size on a scale that
 * has meaning only within its family. compare_types therefore settles the family first and
 * compares sizes afterwards. A base word that parse does not list stays Unknown, and such a type
 * matches only a text identical to its own. No state is kept between calls.
 */
#include "schema/type_widening.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <string>

namespace quorvi::schema {
namespace {

enum class Family { Integer, Decimal, Floating, Text, Binary, Temporal, Unknown };

struct Type {
    Family family = Family::Unknown;
    std::string base;         // "varchar", "int", ...
    std::uint64_t size = 0;   // integer rank, characters or bytes, float width, fraction digits
    std::uint64_t scale = 0;  // decimals of a DECIMAL
    bool is_unsigned = false;
};

// Reads the leading digits and stops at the first other character. Empty or overflowing input
// leaves v at 0, because from_chars does not touch it on failure.
std::uint64_t number(std::string_view s) {
    std::uint64_t v = 0;
    std::from_chars(s.data(), s.data() + s.size(), v);
    return v;
}

Type parse(std::string_view text) {
    Type t;
    const std::size_t open = text.find('(');
    const std::size_t close = text.find(')');
    // npos is the largest size_t, so min picks whichever delimiter exists: "int(10) unsigned" is
    // cut at 3, "double unsigned" at 6, and "text" is taken whole.
    t.base = std::string(text.substr(0, std::min(open, text.find(' '))));
    std::string_view args;
    if (open != std::string_view::npos && close != std::string_view::npos && close > open)
        args = text.substr(open + 1, close - open - 1);
    t.is_unsigned = text.find(" unsigned") != std::string_view::npos;
    // For "decimal(12,4)" first is 12 and second is 4. Without a comma the whole argument goes to
    // first and second is 0.
    const std::uint64_t first = number(args.substr(0, args.find(',')));
    const std::uint64_t second =
        args.find(',') == std::string_view::npos ? 0 : number(args.substr(args.find(',') + 1));

    constexpr std::array<std::string_view, 5> integers = {"tinyint", "smallint", "mediumint", "int",
                                                          "bigint"};
    // The rank is the position in the list, so the array must stay ordered from narrow to wide.
    // The number in parentheses is ignored for integers, as it is a display width: int(10) and
    // int(11) both get rank 4.
    for (std::size_t i = 0; i < integers.size(); ++i)
        if (t.base == integers[i]) return {Family::Integer, t.base, i + 1, 0, t.is_unsigned};
    if (t.base == "integer") return {Family::Integer, t.base, 4, 0, t.is_unsigned};
    // A DECIMAL without arguments is DECIMAL(10,0) in MariaDB.
    if (t.base == "decimal" || t.base == "numeric")
        return {Family::Decimal, t.base, args.empty() ? 10 : first, second, t.is_unsigned};
    if (t.base == "float") return {Family::Floating, t.base, 4, 0, t.is_unsigned};
    if (t.base == "double" || t.base == "real")
        return {Family::Floating, t.base, 8, 0, t.is_unsigned};
    // Declared lengths and the fixed limits of the text types share one scale, so varchar(60)
    // against text compares 60 with 65535 and comes out as Narrower.
    if (t.base == "char" || t.base == "varchar") return {Family::Text, t.base, first, 0, false};
    if (t.base == "tinytext") return {Family::Text, t.base, 255, 0, false};
    if (t.base == "text") return {Family::Text, t.base, 65535, 0, false};
    if (t.base == "mediumtext") return {Family::Text, t.base, 16777215, 0, false};
    if (t.base == "longtext") return {Family::Text, t.base, 4294967295u, 0, false};
    if (t.base == "binary" || t.base == "varbinary")
        return {Family::Binary, t.base, first, 0, false};
    if (t.base == "tinyblob") return {Family::Binary, t.base, 255, 0, false};
    if (t.base == "blob") return {Family::Binary, t.base, 65535, 0, false};
    if (t.base == "mediumblob") return {Family::Binary, t.base, 16777215, 0, false};
    if (t.base == "longblob") return {Family::Binary, t.base, 4294967295u, 0, false};
    // The size is the number of fraction digits: plain datetime gives 0 and datetime(6) gives 6.
    if (t.base == "date" || t.base == "datetime" || t.base == "time" || t.base == "timestamp")
        return {Family::Temporal, t.base, first, 0, false};
    t.family = Family::Unknown;
    return t;
}

Fit by_size(std::uint64_t existing, std::uint64_t ours) {
    return existing >= ours ? Fit::Holds : Fit::Narrower;
}

}  // namespace

Fit compare_types(std::string_view existing, std::string_view ours) {
    // Also the one way for a family that parse does not know, such as an enum, to be accepted: its
    // spelling must be the same.
    if (existing == ours) return Fit::Holds;
    const Type e = parse(existing);
    const Type o = parse(ours);
    if (e.family != o.family || e.family == Family::Unknown) return Fit::Other;
    switch (e.family) {
        case Family::Integer:
            // Rank alone cannot decide across signs: at equal width the signed type has negative
            // values and the unsigned one a higher maximum.
            if (e.is_unsigned != o.is_unsigned) return Fit::Other;
            return by_size(e.size, o.size);
        case Family::Decimal: {
            if (e.is_unsigned != o.is_unsigned) return Fit::Other;
            // Digits before the decimal point. The subtraction is signed so that a scale above the
            // size goes below zero instead of wrapping around.
            const auto whole = [](const Type& t) {
                return static_cast<std::int64_t>(t.size) - static_cast<std::int64_t>(t.scale);
            };
            // Both sides of the point must agree in direction. From decimal(10,2) to decimal(12,2)
            // the whole digits grow from 8 to 10, so it is Narrower; to decimal(10,4) they shrink
            // from 8 to 6 while the scale grows, so it is Other.
            if (whole(e) >= whole(o) && e.scale >= o.scale) return Fit::Holds;
            if (whole(e) <= whole(o) && e.scale <= o.scale) return Fit::Narrower;
            return Fit::Other;
        }
        case Family::Floating:
            return by_size(e.size, o.size);
        case Family::Text:
        case Family::Binary:
            return by_size(e.size, o.size);
        case Family::Temporal:
            if (e.base != o.base) return Fit::Other;
            return by_size(e.size, o.size);
        case Family::Unknown:
            break;
    }
    return Fit::Other;
}

}  // namespace quorvi::schema
