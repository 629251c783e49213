#include "db/statement.h"

#include <cstring>

namespace quorvi::db::detail {
namespace {

void set_date(MYSQL_TIME& t, const Date& d) {
    t.year = static_cast<unsigned>(d.year);
    t.month = d.month;
    t.day = d.day;
}

void bind_chars(MYSQL_BIND& b, enum_field_types type, const std::string& s) {
    b.buffer_type = type;
    b.buffer = const_cast<char*>(s.data());
    b.buffer_length = s.size();
}

}  // namespace

Statement::Statement(MYSQL* mysql, const std::string& sql, std::vector<std::string> names)
    : stmt_(mysql_stmt_init(mysql)), names_(std::move(names)) {
    if (stmt_ == nullptr) return;
    ok_ = mysql_stmt_prepare(stmt_, sql.data(), sql.size()) == 0;
    if (ok_) param_count_ = mysql_stmt_param_count(stmt_);
}

Statement::~Statement() {
    if (stmt_ != nullptr) mysql_stmt_close(stmt_);
}

bool Statement::execute(std::span<const Value* const> values) {
    if (!values.empty()) {
        binds_.assign(values.size(), MYSQL_BIND{});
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
                    bind_chars(b, MYSQL_TYPE_NEWDECIMAL, v.get_if<Decimal>()->text);
                    break;
                case Value::Kind::Text:
                    bind_chars(b, MYSQL_TYPE_STRING, *v.get_if<std::string>());
                    break;
                case Value::Kind::Bytes:
                    bind_chars(b, MYSQL_TYPE_BLOB, v.get_if<Bytes>()->data);
                    break;
                case Value::Kind::Date:
                    s.t = MYSQL_TIME{};
                    set_date(s.t, *v.get_if<Date>());
                    s.t.time_type = MYSQL_TIMESTAMP_DATE;
                    b.buffer_type = MYSQL_TYPE_DATE;
                    b.buffer = &s.t;
                    break;
                case Value::Kind::DateTime: {
                    const DateTime& dt = *v.get_if<DateTime>();
                    s.t = MYSQL_TIME{};
                    set_date(s.t, dt.date);
                    s.t.hour = dt.hour;
                    s.t.minute = dt.minute;
                    s.t.second = dt.second;
                    s.t.second_part = dt.microsecond;
                    s.t.time_type = MYSQL_TIMESTAMP_DATETIME;
                    b.buffer_type = MYSQL_TYPE_DATETIME;
                    b.buffer = &s.t;
                    break;
                }
                case Value::Kind::Time: {
                    const Time& t = *v.get_if<Time>();
                    s.t = MYSQL_TIME{};
                    s.t.neg = t.negative;
                    s.t.hour = t.hour;
                    s.t.minute = t.minute;
                    s.t.second = t.second;
                    s.t.second_part = t.microsecond;
                    s.t.time_type = MYSQL_TIMESTAMP_TIME;
                    b.buffer_type = MYSQL_TYPE_TIME;
                    b.buffer = &s.t;
                    break;
                }
            }
        }
        if (mysql_stmt_bind_param(stmt_, binds_.data()) != 0) return false;
    }
    return mysql_stmt_execute(stmt_) == 0;
}

}  // namespace quorvi::db::detail
