#include "module/db/statement.h"

#include <cstring>
#include <vector>

namespace quorvi::db::detail {
namespace {

void set_date(MYSQL_TIME& t, const Date& d) {
    t.year = static_cast<unsigned>(d.year);
    t.month = d.month;
    t.day = d.day;
}

// Binds the string's own storage without copying, so the value must stay alive and unchanged until
// the execution returns. The length is given explicitly, so zero bytes inside the data do not cut
// it short.
void bind_chars(MYSQL_BIND& b, enum_field_types type, const std::string& s) {
    b.buffer_type = type;
    b.buffer = const_cast<char*>(s.data());
    b.buffer_length = s.size();
}

// The text a Decimal, Text or Bytes value travels as.
const std::string& chars_of(const Value& v) {
    // Meant for these three kinds only: the default branch dereferences a std::string, so a
    // number, a time or a null must not get here.
    switch (v.kind()) {
        case Value::Kind::Decimal:
            return v.get_if<Decimal>()->text;
        case Value::Kind::Bytes:
            return v.get_if<Bytes>()->data;
        default:
            return *v.get_if<std::string>();
    }
}

// A Date, DateTime or Time value as the client library takes it.
MYSQL_TIME time_of(const Value& v) {
    // Zeroed first, so a Date leaves its time fields at 0 and a Time its year and month.
    MYSQL_TIME t{};
    switch (v.kind()) {
        case Value::Kind::Date:
            set_date(t, *v.get_if<Date>());
            t.time_type = MYSQL_TIMESTAMP_DATE;
            break;
        case Value::Kind::DateTime: {
            const DateTime& dt = *v.get_if<DateTime>();
            set_date(t, dt.date);
            t.hour = dt.hour;
            t.minute = dt.minute;
            t.second = dt.second;
            t.second_part = dt.microsecond;
            t.time_type = MYSQL_TIMESTAMP_DATETIME;
            break;
        }
        default: {
            const Time& tm = *v.get_if<Time>();
            t.neg = tm.negative;
            // The protocol carries an interval's hours as days and one byte of hours.
            t.day = tm.hour / 24;
            // 50 hours travel as day 2 and hour 2; 23 hours as day 0 and hour 23. The sign is
            // carried by neg alone.
            t.hour = tm.hour % 24;
            t.minute = tm.minute;
            t.second = tm.second;
            t.second_part = tm.microsecond;
            t.time_type = MYSQL_TIMESTAMP_TIME;
            break;
        }
    }
    return t;
}

// Used for both single and array binding; its types for numbers match those written out in
// execute, so a kind is sent the same way on either path.
enum_field_types field_type_of(Value::Kind kind) {
    switch (kind) {
        case Value::Kind::Int:
            return MYSQL_TYPE_LONGLONG;
        case Value::Kind::Double:
            return MYSQL_TYPE_DOUBLE;
        case Value::Kind::Bool:
            return MYSQL_TYPE_TINY;
        case Value::Kind::Decimal:
            return MYSQL_TYPE_NEWDECIMAL;
        case Value::Kind::Bytes:
            return MYSQL_TYPE_BLOB;
        case Value::Kind::Date:
            return MYSQL_TYPE_DATE;
        case Value::Kind::DateTime:
            return MYSQL_TYPE_DATETIME;
        case Value::Kind::Time:
            return MYSQL_TYPE_TIME;
        default:
            return MYSQL_TYPE_STRING;  // text, and a column of nulls only
    }
}

// One parameter's values for every row. Numbers lie side by side; text and times are reached
// through one pointer per row, as the client library reads variable-length and time arrays.
struct ArrayColumn {
    // bind fills only the vectors its kind needs and stores their addresses in the MYSQL_BIND, so
    // the object must live, and the vectors keep their storage, until the execution returns.
    std::vector<std::int64_t> ints;
    std::vector<double> doubles;
    std::vector<signed char> flags;
    std::vector<MYSQL_TIME> times;
    std::vector<void*> pointers;
    std::vector<unsigned long> lengths;
    std::vector<char> indicators;

    void bind(MYSQL_BIND& b, Value::Kind kind, std::span<const Value> values, std::size_t column,
              std::size_t width, std::size_t rows) {
        b.buffer_type = field_type_of(kind);
        // Every row starts as not null; the loop below marks the null ones.
        indicators.assign(rows, STMT_INDICATOR_NONE);
        b.u.indicator = indicators.data();
        switch (kind) {
            case Value::Kind::Int:
                ints.resize(rows);
                b.buffer = ints.data();
                break;
            case Value::Kind::Double:
                doubles.resize(rows);
                b.buffer = doubles.data();
                break;
            case Value::Kind::Bool:
                flags.resize(rows);
                b.buffer = flags.data();
                break;
            case Value::Kind::Date:
            case Value::Kind::DateTime:
            case Value::Kind::Time:
                // Sized in full before any address is taken: pointers will hold the address of
                // each element, and later growth could move them.
                times.resize(rows);
                pointers.resize(rows);
                b.buffer = pointers.data();
                break;
            default:
                // Null rows keep a null pointer and length 0, and their indicator marks them as
                // null. A column of nulls only also comes here, and no row of it reaches chars_of.
                pointers.assign(rows, nullptr);
                lengths.assign(rows, 0);
                b.buffer = pointers.data();
                b.length = lengths.data();
                break;
        }
        for (std::size_t r = 0; r < rows; ++r) {
            // Values lie row by row: with width 3, column 1 of row 2 is at index 2 * 3 + 1 = 7.
            const Value& v = values[r * width + column];
            if (v.is_null()) {
                indicators[r] = STMT_INDICATOR_NULL;
                continue;
            }
            // Chosen by the column's kind, not the value's own. A Double in an Int column would be
            // read as the wrong type, so mixed columns must be kept out before this.
            switch (kind) {
                case Value::Kind::Int:
                    ints[r] = *v.get_if<std::int64_t>();
                    break;
                case Value::Kind::Double:
                    doubles[r] = *v.get_if<double>();
                    break;
                case Value::Kind::Bool:
                    flags[r] = *v.get_if<bool>() ? 1 : 0;
                    break;
                case Value::Kind::Date:
                case Value::Kind::DateTime:
                case Value::Kind::Time:
                    times[r] = time_of(v);
                    pointers[r] = &times[r];
                    break;
                default: {
                    const std::string& chars = chars_of(v);
                    pointers[r] = const_cast<char*>(chars.data());
                    lengths[r] = chars.size();
                    break;
                }
            }
        }
    }
};

// The kind of a column's non-null values; Null when all are null.
Value::Kind column_kind(std::span<const Value> values, std::size_t column, std::size_t width) {
    // Steps down one column: with width 2, column 0 of {null, 1, 5, 2} is read at indexes 0 and 2,
    // and the 5 gives Int.
    for (std::size_t i = column; i < values.size(); i += width) {
        if (!values[i].is_null()) return values[i].kind();
    }
    return Value::Kind::Null;
}

}  // namespace

// Failures do not throw: without a handle nothing more is tried, and after a failed prepare the
// handle stays open until the destructor closes it.
Statement::Statement(MYSQL* mysql, const std::string& sql, std::vector<std::string> names)
    : stmt_(mysql_stmt_init(mysql)), names_(std::move(names)) {
    if (stmt_ == nullptr) return;
    ok_ = mysql_stmt_prepare(stmt_, sql.data(), sql.size()) == 0;
    if (ok_) param_count_ = mysql_stmt_param_count(stmt_);
}

Statement::~Statement() {
    if (stmt_ != nullptr) mysql_stmt_close(stmt_);
}

// Needs one value per parameter, in the order of the ? marks, because the client library reads as
// many binds as the statement has parameters.
bool Statement::execute(std::span<const Value* const> values) {
    if (!values.empty()) {
        // Fresh binds, so no pointer, length or indicator from an earlier execution remains.
        binds_.assign(values.size(), MYSQL_BIND{});
        // Sized before the loop because binds point into the slots; growing it later could leave
        // them dangling.
        slots_.resize(values.size());
        for (std::size_t i = 0; i < values.size(); ++i) {
            const Value& v = *values[i];
            MYSQL_BIND& b = binds_[i];
            Slot& s = slots_[i];
            switch (v.kind()) {
                case Value::Kind::Null:
                    b.buffer_type = MYSQL_TYPE_NULL;
                    break;
                case Value::Kind::Int:
                    s.i = *v.get_if<std::int64_t>();
                    b.buffer_type = MYSQL_TYPE_LONGLONG;
                    b.buffer = &s.i;
                    break;
                case Value::Kind::Double:
                    s.d = *v.get_if<double>();
                    b.buffer_type = MYSQL_TYPE_DOUBLE;
                    b.buffer = &s.d;
                    break;
                case Value::Kind::Bool:
                    s.b = *v.get_if<bool>() ? 1 : 0;
                    b.buffer_type = MYSQL_TYPE_TINY;
                    b.buffer = &s.b;
                    break;
                case Value::Kind::Decimal:
                case Value::Kind::Text:
                case Value::Kind::Bytes:
                    bind_chars(b, field_type_of(v.kind()), chars_of(v));
                    break;
                case Value::Kind::Date:
                case Value::Kind::DateTime:
                case Value::Kind::Time:
                    s.t = time_of(v);
                    b.buffer_type = field_type_of(v.kind());
                    b.buffer = &s.t;
                    break;
            }
        }
        if (mysql_stmt_bind_param(stmt_, binds_.data()) != 0) return false;
    }
    return mysql_stmt_execute(stmt_) == 0;
}

bool Statement::execute_rows(std::span<const Value> values, std::size_t rows) {
    const std::size_t width = param_count_;
    // Refused before any call to the client library, so this false comes with no new client error.
    // Two parameters and three rows need exactly 6 values.
    if (width == 0 || rows == 0 || values.size() != rows * width) return false;
    // Holds the arrays that the binds point to, so it has to outlive mysql_stmt_execute.
    std::vector<ArrayColumn> columns(width);
    binds_.assign(width, MYSQL_BIND{});
    for (std::size_t c = 0; c < width; ++c)
        columns[c].bind(binds_[c], column_kind(values, c, width), values, c, width, rows);
    auto array_size = static_cast<unsigned int>(rows);
    // The steps run in this order and stop at the first failure.
    bool ok = mysql_stmt_attr_set(stmt_, STMT_ATTR_ARRAY_SIZE, &array_size) == 0 &&
              mysql_stmt_bind_param(stmt_, binds_.data()) == 0 && mysql_stmt_execute(stmt_) == 0;
    // The statement stays cached for single executions, which must not read these arrays.
    array_size = 0;
    // Runs after a failure too, and its own result is ignored so that ok reports the execution.
    // binds_ still points into columns, which end with this call, so the next execution with
    // parameters has to bind again.
    mysql_stmt_attr_set(stmt_, STMT_ATTR_ARRAY_SIZE, &array_size);
    return ok;
}

// Nulls fit any column, and one of nulls only passes. With width 2, {1, "a", null, "b"} is
// accepted, while {1, "a", 2.5, "b"} is not, since column 0 mixes Int and Double. execute_rows
// does not make this check itself.
bool bindable_as_arrays(std::span<const Value> values, std::size_t width) noexcept {
    if (width == 0) return false;
    for (std::size_t c = 0; c < width; ++c) {
        const Value::Kind kind = column_kind(values, c, width);
        for (std::size_t i = c; i < values.size(); i += width) {
            if (!values[i].is_null() && values[i].kind() != kind) return false;
        }
    }
    return true;
}

}  // namespace quorvi::db::detail
