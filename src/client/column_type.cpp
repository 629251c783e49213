/*
 * Translates between written column types, such as "FmtBCD(18,4)", and their parsed form.
 * parse_column_header splits a header into name and type and passes the type to parse_column_type,
 * which finds it by name and then reads the size or precision in parentheses. column_type_text
 * goes the other way, from a column to text. Refused input is reported as InputError.
 */
#include "client/column_type.h"

#include <charconv>

#include "client/errors.h"
#include "text/ascii.h"

namespace quorvi::client {
namespace {

using dataset::DataType;
using text::iequals;

// Ignores case and tries the aliases first, on the name as given. The "dt" prefix is optional for
// storage types, so "dtInt32" and "int32" both match, but an alias with the prefix is not matched
// as an alias.
std::optional<DataType> type_by_name(std::string_view name) {
    static constexpr std::pair<std::string_view, DataType> aliases[] = {
        {"Integer", DataType::Int32},   {"String", DataType::WideString},
        {"Text", DataType::WideString}, {"Float", DataType::Double},
        {"Bool", DataType::Boolean},
    };
    for (const auto& [alias, t] : aliases) {
        if (iequals(name, alias)) return t;
    }
    // The length test keeps a bare "dt" from shrinking to an empty name.
    if (name.size() > 2 && iequals(name.substr(0, 2), "dt")) name.remove_prefix(2);
    for (std::size_t k = 0; k < dataset::data_type_count; ++k) {
        const auto t = static_cast<DataType>(k);
        if (iequals(dataset::data_type_identifier(t).substr(2), name)) return t;
    }
    return std::nullopt;
}

std::int32_t parse_count(std::string_view text, std::string_view whole) {
    std::int32_t v = 0;
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, v);
    // The whole text must be digits: "10x" stops short of the end, a leading space or plus sign
    // does not parse, and "-1" parses but is refused as negative. whole serves only the message.
    if (text.empty() || ec != std::errc{} || p != end || v < 0 || v > 1'000'000'000) {
        throw InputError("'" + std::string(whole) + "' has a size that is not a number");
    }
    return v;
}

bool has_size(DataType t) {
    return t == DataType::AnsiString || t == DataType::WideString || t == DataType::ByteString;
}

}  // namespace

ColumnType parse_column_type(std::string_view text) {
    std::string_view name = text;
    std::string_view params;
    if (const auto open = text.find('('); open != std::string_view::npos) {
        if (text.back() != ')') throw InputError("'" + std::string(text) + "' lacks its ')'");
        name = text.substr(0, open);
        // With ')' known to be last, the length cannot wrap. For "String(20)", open is 6 and the
        // size 10, which leaves the 2 characters "20".
        params = text.substr(open + 1, text.size() - open - 2);
    }
    const auto t = type_by_name(name);
    if (!t) {
        throw InputError("unknown column type '" + std::string(name) +
                         "' (use a storage type such as Int32, Int64, Double, Currency, "
                         "FmtBCD, Boolean, Date, DateTime, Time, WideString, AnsiString, Memo, "
                         "Blob or GUID)");
    }
    // These names are known but cannot be filled from a file, so they get a message of their own.
    if (*t == DataType::Unknown || dataset::is_reference_type(*t) ||
        *t == DataType::TimeIntervalFull || *t == DataType::TimeIntervalYM ||
        *t == DataType::TimeIntervalDS) {
        throw InputError("a dataset file cannot fill columns of type " + std::string(name));
    }
    ColumnType ct;
    ct.type = *t;
    // The second test catches empty parentheses: "Int32()" is refused for taking no size and
    // "String()" for lacking a number, instead of both passing as bare names.
    if (!params.empty() || text.find('(') != std::string_view::npos) {
        if (has_size(*t)) {
            ct.size = parse_count(params, text);
        } else if (dataset::is_bcd_type(*t)) {
            // The scale is optional: "BCD(10)" gives precision 10 and scale 0. Without a comma,
            // substr takes the whole text as the precision.
            const auto comma = params.find(',');
            ct.precision = parse_count(params.substr(0, comma), text);
            ct.scale =
                comma == std::string_view::npos ? 0 : parse_count(params.substr(comma + 1), text);
            // parse_count has already refused negative numbers, so the scale needs only its upper
            // bound.
            if (*ct.precision < 1 || *ct.precision > 64 || *ct.scale > *ct.precision) {
                throw InputError("'" + std::string(text) +
                                 "' needs a precision from 1 to 64 and a scale within it");
            }
        } else {
            throw InputError("type " + std::string(name) + " takes no size");
        }
    }
    return ct;
}

std::pair<std::string, std::optional<ColumnType>> parse_column_header(std::string_view text) {
    // The last colon splits, so a name may contain colons: "a:b:Int32" is the column "a:b".
    // Whatever follows that colon must be a valid type, or the header is refused.
    const auto colon = text.rfind(':');
    if (colon == std::string_view::npos) return {std::string(text), std::nullopt};
    return {std::string(text.substr(0, colon)), parse_column_type(text.substr(colon + 1))};
}

std::string column_type_text(const dataset::Column& c) {
    std::string s(dataset::data_type_identifier(c.type).substr(2));
    // A size or precision of 0 means none is known, and the type is written without parentheses.
    if (has_size(c.type) && c.size > 0) {
        s += '(' + std::to_string(c.size) + ')';
    } else if (dataset::is_bcd_type(c.type) && c.precision > 0) {
        s += '(' + std::to_string(c.precision) + ',' + std::to_string(c.scale) + ')';
    }
    return s;
}

}  // namespace quorvi::client
