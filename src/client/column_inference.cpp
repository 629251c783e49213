/*
 * Decides the type, size and attributes of each column after a full pass over the table.
 * column_definitions keeps one Evidence per column and shows it the cells of every row; only then
 * does define turn it into a column. Evidence starts with every type possible and values can only
 * rule types out, so the order of the rows does not matter.
 */
#include "client/column_inference.h"

#include <algorithm>
#include <limits>

#include "client/value_text.h"
#include "dataset/decimal.h"
#include "text/utf8.h"

namespace quorvi::client {
namespace {

using dataset::DataType;
using Kind = InputCell::Kind;

// Longer texts than this are memos, as the server's own columns are.
constexpr std::size_t max_string_size = 32767;

// What every non-null value of a column could be.
struct Evidence {
    // Stays false when a column has no values but nulls. The flags below are then all still true,
    // and without this one such a column would come out as Int32.
    bool any = false;
    bool integer = true;  // plain integers
    bool int32 = true;    // ... within Int32
    bool number = true;   // integers, decimals and JSON numbers
    bool boolean = true;
    bool date = true;  // dates without a time
    bool date_time = true;
    std::size_t max_text = 0;  // UTF-16 units
    std::size_t max_bytes = 0;
    std::size_t int_digits = 0, places = 0;  // for BCD numbers

    void see(const InputCell& c) {
        // A null rules nothing out and adds no length.
        if (c.kind == Kind::Null) return;
        any = true;
        const std::string_view s = c.text;
        max_text = std::max(max_text, text::utf16_length(s));
        max_bytes = std::max(max_bytes, s.size());
        // Whole digits and decimal places are kept as separate maxima, so the final precision
        // covers both: 123.4 and 1.234 give 3 and 3, hence precision 6 and scale 3. The comparison
        // keeps the unsigned subtraction from wrapping when there are more places than digits.
        if (const auto d = dataset::decimal::parse(s)) {
            const std::size_t places_here = d->places;
            const std::size_t whole =
                d->digits.size() > places_here ? d->digits.size() - places_here : 0;
            int_digits = std::max(int_digits, whole);
            places = std::max(places, places_here);
        }
        // Raw cells are judged by their text and can support any type. Other kinds support only
        // their own: a String cell "12" rules out integer and number, however it reads.
        const bool raw = c.kind == Kind::Raw;
        const bool is_int = (raw || c.kind == Kind::Number) && is_plain_integer(s);
        integer = integer && is_int;
        if (is_int) {
            const long long v = std::stoll(std::string(s));
            int32 = int32 && v >= std::numeric_limits<std::int32_t>::min() &&
                    v <= std::numeric_limits<std::int32_t>::max();
        }
        number = number && (c.kind == Kind::Number || (raw && is_plain_decimal(s)));
        // A raw text that is a plain integer is never taken as a boolean, so a column of raw 1 and
        // true ends up as text.
        boolean = boolean && (c.kind == Kind::Bool ||
                              (raw && parse_bool(s).has_value() && !is_plain_integer(s)));
        const bool text_like = raw || c.kind == Kind::String;
        date = date && text_like && parse_date(s).has_value();
        date_time = date_time && text_like && parse_date_time(s).has_value();
    }
};

dataset::Column define(const InputColumn& ic, const Evidence& e) {
    dataset::Column c;
    c.name = ic.name;
    // The first match wins, so the order matters. JSON integers satisfy both integer and number
    // and must be tested as integers first; where date and date_time both hold, the column becomes
    // Date. For example, 1 and 3000000000 give Int64, while 1 and 2.5 give Double.
    if (ic.declared) {
        c.type = ic.declared->type;
    } else if (!e.any) {
        c.type = DataType::WideString;
    } else if (e.integer) {
        c.type = e.int32 ? DataType::Int32 : DataType::Int64;
    } else if (e.number) {
        c.type = DataType::Double;
    } else if (e.boolean) {
        c.type = DataType::Boolean;
    } else if (e.date) {
        c.type = DataType::Date;
    } else if (e.date_time) {
        c.type = DataType::DateTime;
    } else {
        c.type = DataType::WideString;
    }

    if (c.type == DataType::WideString || c.type == DataType::AnsiString) {
        // A declared size stands even when a value is longer. Without one, a text column over the
        // limit changes to the matching memo type, even if its type was declared, and gets no
        // size.
        if (ic.declared && ic.declared->size) {
            c.size = *ic.declared->size;
        } else if (e.max_text > max_string_size) {
            c.type = c.type == DataType::WideString ? DataType::WideMemo : DataType::Memo;
        } else {
            // At least 1, for columns holding only nulls or empty texts.
            c.size = static_cast<std::int32_t>(std::max<std::size_t>(e.max_text, 1));
        }
    } else if (c.type == DataType::ByteString) {
        // Inference never yields ByteString or the BCD types, so ic.declared is set in this branch
        // and the next; an inferred type added above must keep that true. The undeclared size is
        // an upper bound from the Base64 length: 8 characters give 6 bytes, and padding only makes
        // the real value shorter.
        c.size = ic.declared->size
                     ? *ic.declared->size
                     : static_cast<std::int32_t>(std::max<std::size_t>(e.max_bytes * 3 / 4, 1));
    } else if (c.type == DataType::BCD || c.type == DataType::FmtBCD) {
        // Precision and scale are declared together, as parse_column_type does, so testing one
        // covers both.
        if (ic.declared->precision) {
            c.precision = *ic.declared->precision;
            c.scale = *ic.declared->scale;
        } else {
            c.precision =
                static_cast<std::int32_t>(std::max<std::size_t>(e.int_digits + e.places, 1));
            c.scale = static_cast<std::int32_t>(e.places);
        }
    }
    // Worked out after the sizes, because a text column may have become a memo there. Blob columns
    // are marked BlobData and are not Searchable.
    const bool blob = c.type == DataType::Blob || c.type == DataType::Memo ||
                      c.type == DataType::WideMemo || c.type == DataType::HBlob ||
                      c.type == DataType::HMemo || c.type == DataType::WideHMemo ||
                      c.type == DataType::XML || c.type == DataType::HBFile;
    c.attributes.set(dataset::Attribute::Searchable, !blob)
        .set(dataset::Attribute::AllowNull)
        .set(dataset::Attribute::BlobData, blob);
    return c;
}

}  // namespace

std::vector<dataset::Column> column_definitions(const InputTable& t) {
    std::vector<Evidence> evidence(t.columns.size());
    for (const auto& row : t.rows) {
        // A short row simply gives no evidence for its missing cells, but a row must not have more
        // cells than there are columns, since the index is not checked.
        for (std::size_t c = 0; c < row.size(); ++c) evidence[c].see(row[c]);
    }
    std::vector<dataset::Column> columns;
    columns.reserve(t.columns.size());
    for (std::size_t c = 0; c < t.columns.size(); ++c) {
        columns.push_back(define(t.columns[c], evidence[c]));
    }
    return columns;
}

}  // namespace quorvi::client
