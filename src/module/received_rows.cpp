/*
 * Turns rows of a received dataset into database values as a list of bindings prescribes.
 * RowReader resolves each binding to a dataset column or a server value when constructed; append()
 * then converts row after row, taking the short way through append_plain where it can and
 * db::bind_value otherwise. RowValues gives access to the result by column name. Values stand in
 * the order of their bindings throughout, and seal_secrets relies on that too. The classes refer
 * to the bindings without copying them, so the caller must keep them alive.
 */
#include "module/received_rows.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "dataset/text.h"
#include "module/call.h"
#include "module/db/error.h"
#include "module/password_cipher.h"
#include "module/server_clock.h"
#include "module/wire_values.h"
#include "text/ascii.h"
#include "text/utf8.h"

namespace quorvi::module {
namespace {

// Raw-byte text travels in the Windows-1252 code page: what it cannot hold becomes "?" before
// it is stored. Plain ASCII is the same in both, so it is left as it is.
void through_ansi(std::string& text) {
    if (text::is_ascii(text)) return;
    std::string ansi, back;
    dataset::text::utf8_to_cp1252(text, ansi);
    dataset::text::cp1252_to_utf8(ansi, back);
    text = std::move(back);
}

// Most cells need no conversion: text bound as text, an integer within range. Those are built
// in place, skipping the general conversions and their temporaries.
bool append_plain(db::BindingType type, const dataset::Value& cell, std::vector<db::Value>& out) {
    using K = dataset::CellKind;
    if (cell.kind() == K::Text) {
        const std::string_view text = cell.text();
        // Bytes text beyond ASCII is left to the general way, because the code page conversion may
        // change it.
        const bool as_is = type == db::BindingType::Text ||
                           (type == db::BindingType::Bytes && text::is_ascii(text));
        if (!as_is) return false;
        out.emplace_back(std::string(text));
        return true;
    }
    if (cell.kind() == K::Int && type == db::BindingType::Integer) {
        const std::int64_t n = cell.as_int64();
        // 2147483647 is still taken here, 2147483648 is not.
        if (n < std::numeric_limits<std::int32_t>::min() ||
            n > std::numeric_limits<std::int32_t>::max())
            return false;  // the general conversion names the column in its error
        out.emplace_back(n);
        return true;
    }
    // False means that nothing was appended. The caller must then append the value itself, or the
    // later values would shift against their bindings.
    return false;
}

}  // namespace

// The closure owns the value and returns a copy each time, whatever the call.
ServerValue constant(db::Value v) {
    return [v = std::move(v)](const Call&) { return v; };
}

db::Value server_date(const Call& call) {
    return call.today();
}

db::Value server_date_time(const Call& call) {
    return call.local_now();
}

db::Value server_time(const Call& call) {
    return call.time_of_day();
}

db::Value server_time_text(const Call& call) {
    return time_text(call.local_now());
}

bool same_column(std::string_view a, std::string_view b) {
    return text::iequals(a, b);
}

// Looks for the table's column name, not the received one. When two bindings name the same column,
// the first is used.
std::size_t RowValues::index(std::string_view column) const {
    for (std::size_t i = 0; i < bindings_.size(); ++i) {
        if (same_column(bindings_[i].column, column)) return i;
    }
    throw std::logic_error("No binding reads column " + std::string(column));
}

const db::Value& RowValues::value(std::string_view column) const {
    return values_[index(column)];
}

db::Decimal RowValues::decimal(std::string_view column) const {
    const auto* d = value(column).get_if<db::Decimal>();
    return d ? *d : db::Decimal::from_scaled(0);
}

// The value is stored as given, without the conversion by binding type that values read from a row
// get.
void RowValues::set(std::string_view column, db::Value v) {
    values_[index(column)] = std::move(v);
}

db::Params RowValues::params() const {
    db::Params p;
    for (std::size_t i = 0; i < bindings_.size(); ++i) p.set(bindings_[i].column, values_[i]);
    return p;
}

RowReader::RowReader(const Call* call, const dataset::Dataset& ds,
                     std::span<const Binding> bindings)
    : ds_(ds), bindings_(bindings) {
    sources_.reserve(bindings.size());
    for (const auto& b : bindings) {
        // A missing column is only noted here as an empty index, so a dataset without rows raises
        // no error for it.
        Source s{&b, ds.column_index(b.source()), std::nullopt};
        // Without a call, a binding with a server value gets no fixed value and is read from the
        // dataset by its source name.
        if (call != nullptr && b.server)
            s.fixed = db::bind_value(b.type, b.server(*call), b.column);
        sources_.push_back(std::move(s));
    }
}

void RowReader::append(std::size_t row, std::vector<db::Value>& out) const {
    const dataset::Row r = ds_.row(row);
    const dataset::Values values = r.current().present() ? r.current() : r.original();
    for (const auto& s : sources_) {
        if (s.fixed) {
            out.push_back(*s.fixed);
            continue;
        }
        const Binding& b = *s.binding;
        // Tested after the fixed values, so a column the server supplies may be missing from the
        // dataset.
        if (!s.index) throw db::Error("Field '" + b.source() + "' not found");
        if (values.present() && append_plain(b.type, values[*s.index], out)) continue;
        // A row with neither version present gives an empty value for each column read from it.
        db::Value v = values.present() ? to_db_value(values[*s.index]) : db::Value{};
        if (b.type == db::BindingType::Bytes) {
            // The pointer refers into v, so through_ansi changes v itself before it is moved into
            // bind_value. A value that is not text goes on to the general binding below.
            if (auto* text = v.get_if<std::string>()) {
                through_ansi(*text);
                out.push_back(db::bind_value(db::BindingType::Text, std::move(v), b.column));
                continue;
            }
        }
        out.push_back(db::bind_value(b.type, std::move(v), b.column));
    }
}

RowValues RowReader::operator()(std::size_t row) const {
    std::vector<db::Value> out;
    out.reserve(sources_.size());
    append(row, out);
    return RowValues(bindings_, std::move(out));
}

// The null call makes server bindings read the received row like the others. The reader is
// temporary, but the result refers only to the bindings.
RowValues read_row(const dataset::Dataset& ds, std::size_t row, std::span<const Binding> bindings) {
    return RowReader(nullptr, ds, bindings)(row);
}

RowValues read_row(const Call& call, const dataset::Dataset& ds, std::size_t row,
                   std::span<const Binding> bindings) {
    return RowReader(&call, ds, bindings)(row);
}

// Expects the values of a single row, at least as many as there are bindings and in the same
// order.
void seal_secrets(const PasswordCipher& passwords, const std::vector<std::string>& secrets,
                  std::span<const Binding> bindings, std::span<db::Value> values) {
    if (secrets.empty()) return;
    for (std::size_t i = 0; i < bindings.size(); ++i) {
        const bool secret = std::any_of(secrets.begin(), secrets.end(), [&](const std::string& s) {
            return same_column(s, bindings[i].column);
        });
        if (!secret) continue;
        // Nulls and other values that are not text stay as they are. seal() returns a new string
        // before the assignment replaces the text that plain points to, and it throws for a
        // password that is not empty when there is no key.
        if (const auto* plain = values[i].get_if<std::string>()) values[i] = passwords.seal(*plain);
    }
}

std::vector<std::string> column_names(std::span<const Binding> bindings) {
    std::vector<std::string> names;
    names.reserve(bindings.size());
    for (const auto& b : bindings) names.push_back(b.column);
    return names;
}

}  // namespace quorvi::module
