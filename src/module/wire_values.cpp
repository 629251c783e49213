/*
 * Converts cells in both directions between the database's value types and those of the dataset
 * stream, and argument values into statement parameters. write_cell chooses the writer call by the
 * kind of the database value, looking at the target column only for integers, while to_db_value
 * chooses by the kind of the received cell. Fractions of a second are microseconds on the database
 * side and milliseconds on the dataset side, so they are scaled at each crossing.
 */
#include "module/wire_values.h"

namespace quorvi::module {
namespace {

// BIT(n) arrives as a number; its column holds the ceil(n/8) bytes, most significant first.
std::string bit_bytes(std::uint64_t bits, std::int32_t size) {
    // A size of zero or less, or of 8 and more, gives the full eight bytes of the integer.
    const std::size_t n = size > 0 && size < 8 ? static_cast<std::size_t>(size) : 8;
    std::string out(n, '\0');
    // Fills from the last byte backwards, taking the low eight bits each time: 258 with size 2
    // gives the bytes 1, 2. Bits that do not fit in the size are dropped.
    for (std::size_t k = n; k-- > 0; bits >>= 8) out[k] = static_cast<char>(bits & 0xFF);
    return out;
}

}  // namespace

MysqlField mysql_field(const db::Column& c) {
    MysqlField f;
    f.name = c.name;
    f.org_name = c.org_name;
    f.org_table = c.org_table;
    f.type = static_cast<unsigned>(c.type);
    f.length = c.length;
    f.decimals = c.decimals;
    f.flags = c.flags;
    f.charsetnr = c.charsetnr;
    return f;
}

// Each path makes exactly one writer call, nulls included, so the cells that follow stay in step
// with their columns.
void write_cell(dataset::StreamWriter& w, const dataset::Column& column, const db::Row& row,
                std::size_t i) {
    if (row.is_null(i)) return w.null();
    const db::Value v = row.value(i);
    switch (v.kind()) {
        case db::Value::Kind::Null:
            return w.null();
        case db::Value::Kind::Int: {
            // An integer may belong to a Boolean or binary column, so the column's type decides
            // its form before the plain int64 is used.
            const std::int64_t n = *v.get_if<std::int64_t>();
            if (column.type == dataset::DataType::Boolean) return w.boolean(n != 0);
            if (dataset::is_binary_type(column.type)) {
                return w.bytes(bit_bytes(static_cast<std::uint64_t>(n), column.size));
            }
            return w.int64(n);
        }
        case db::Value::Kind::Bool:
            return w.boolean(*v.get_if<bool>());
        case db::Value::Kind::Double:
            return w.float64(*v.get_if<double>());
        case db::Value::Kind::Decimal:
            return w.decimal(v.get_if<db::Decimal>()->text);
        case db::Value::Kind::Text:
            return w.text(*v.get_if<std::string>());
        case db::Value::Kind::Bytes:
            return w.bytes(v.get_if<db::Bytes>()->data);
        case db::Value::Kind::Date: {
            const auto* d = v.get_if<db::Date>();
            if (d->year == 0) return w.null();  // 0000-00-00 has no client form
            return w.date({d->year, d->month, d->day});
        }
        case db::Value::Kind::DateTime: {
            const auto* d = v.get_if<db::DateTime>();
            // The same rule as for Date: a zero year makes the whole value null, its time of day
            // included.
            if (d->date.year == 0) return w.null();
            // Integer division cuts the microseconds down: 1999 becomes 1 millisecond, not 2.
            return w.date_time({{d->date.year, d->date.month, d->date.day},
                                {d->hour, d->minute, d->second, d->microsecond / 1000}});
        }
        case db::Value::Kind::Time: {
            const auto* t = v.get_if<db::Time>();
            // Negative intervals have no client form; a time of day never is one.
            if (t->negative) return w.null();
            return w.time({t->hour, t->minute, t->second, t->microsecond / 1000});
        }
    }
    w.null();
}

db::Value to_db_value(const dataset::Value& v) {
    using K = dataset::CellKind;
    switch (v.kind()) {
        case K::Null:
            return {};
        case K::Bool:
            return v.as_bool();
        case K::Int:
            return v.as_int64();
        case K::UInt:
            // Travels as decimal text because the upper half of the unsigned 64-bit range does not
            // fit in the signed integer used for Int.
            return db::Decimal{std::to_string(v.as_uint64())};
        case K::Double:
            return v.as_double();
        case K::Currency:
        case K::Decimal:
            return db::Decimal{v.decimal_text()};
        case K::Date: {
            const auto d = v.date();
            return db::Date{d.year, d.month, d.day};
        }
        case K::Time: {
            const auto t = v.time();
            // The first field is the negative flag, which a received time of day never sets.
            return db::Time{false, t.hour, t.minute, t.second, t.millisecond * 1000};
        }
        case K::DateTime: {
            const auto d = v.date_time();
            return db::DateTime{{d.date.year, d.date.month, d.date.day},
                                d.time.hour,
                                d.time.minute,
                                d.time.second,
                                d.time.millisecond * 1000};
        }
        case K::Text:
            return std::string(v.text());
        case K::Bytes:
            return db::Bytes{std::string(v.bytes())};
    }
    return {};
}

db::Decimal to_decimal(transport::Currency c) {
    return db::Decimal::from_scaled(c.scaled);
}

db::DateTime to_db_date_time(const transport::DateTime& t) {
    // The fraction is set to 0, so the parameter holds whole seconds.
    return {to_db_date(t), static_cast<unsigned>(t.hour), static_cast<unsigned>(t.minute),
            static_cast<unsigned>(t.second), 0};
}

db::Date to_db_date(const transport::DateTime& t) {
    return {t.year, static_cast<unsigned>(t.month), static_cast<unsigned>(t.day)};
}

}  // namespace quorvi::module
