/*
 * Reads typed values out of the packed rows of a dataset and lists its rows in the order they were
 * changed. Row picks the cells of one version, Values pairs a cell with its column's kind, and
 * Value interprets the 64 bits: as the value itself, or as the place of a payload in one of the
 * dataset's buffers. All three borrow from the Dataset and hold only while it stays in place.
 * Asking for a kind that a value cannot give throws Error.
 */
#include "dataset/dataset.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "dataset/decimal.h"
#include "text/ascii.h"

namespace quorvi::dataset {

std::string_view cell_kind_name(CellKind k) {
    switch (k) {
        case CellKind::Null:
            return "null";
        case CellKind::Bool:
            return "Boolean";
        case CellKind::Int:
            return "integer";
        case CellKind::UInt:
            return "unsigned integer";
        case CellKind::Double:
            return "floating-point";
        case CellKind::Currency:
            return "currency";
        case CellKind::Decimal:
            return "decimal";
        case CellKind::Date:
            return "date";
        case CellKind::Time:
            return "time";
        case CellKind::DateTime:
            return "date-time";
        case CellKind::Text:
            return "text";
        case CellKind::Bytes:
            return "bytes";
    }
    return "?";
}

// Must throw on every path: accessors end with this call and have no return after it.
void Value::wrong_kind(std::string_view wanted) const {
    throw Error("a " + std::string(cell_kind_name(kind())) + " value read as " +
                std::string(wanted));
}

// For Text, Bytes and Decimal cells. The low offset_bits bits are the offset, the next length_bits
// the length in bytes, and the in_raw flag picks raw_ over arena_. The view points into that
// buffer and dangles once the buffer is moved or freed.
std::string_view Value::payload() const {
    const PodBuffer<char>& store = (bits_ & cell::in_raw) != 0 ? ds_->raw_ : ds_->arena_;
    const std::size_t offset = bits_ & ((std::uint64_t{1} << cell::offset_bits) - 1);
    const std::size_t length = (bits_ >> cell::offset_bits) & ((1u << cell::length_bits) - 1);
    return std::string_view(store.data() + offset, length);
}

bool Value::as_bool() const {
    if (kind() != CellKind::Bool) wrong_kind("Boolean");
    return bits_ != 0;
}

std::int64_t Value::as_int64() const {
    if (kind() == CellKind::Int) return signed_bits();
    // An unsigned value passes only with its top bit clear, that is up to 2^63 - 1.
    if (kind() == CellKind::UInt && signed_bits() >= 0) return signed_bits();
    wrong_kind("integer");
}

std::uint64_t Value::as_uint64() const {
    if (kind() == CellKind::UInt || (kind() == CellKind::Int && signed_bits() >= 0)) {
        return bits_;
    }
    wrong_kind("unsigned integer");
}

double Value::as_double() const {
    switch (kind()) {
        case CellKind::Double: {
            double d;
            std::memcpy(&d, &bits_, sizeof d);
            return d;
        }
        case CellKind::Int:
            return static_cast<double>(signed_bits());
        case CellKind::UInt:
            return static_cast<double>(bits_);
        case CellKind::Currency:
            // Currency is kept in ten-thousandths: 125000 units are 12.5.
            return static_cast<double>(signed_bits()) / 10000.0;
        case CellKind::Decimal:
            // Dereferenced without a test, so a Decimal cell has to hold text that decimal::parse
            // accepts.
            return decimal::to_double(*decimal::parse(payload()));
        default:
            wrong_kind("floating-point");
    }
}

std::int64_t Value::currency_units() const {
    if (kind() != CellKind::Currency) wrong_kind("currency");
    return signed_bits();
}

std::string Value::decimal_text() const {
    switch (kind()) {
        case CellKind::Decimal:
            return std::string(payload());
        case CellKind::Currency:
            return decimal::currency_to_text(signed_bits());
        case CellKind::Int:
            return std::to_string(signed_bits());
        case CellKind::UInt:
            return std::to_string(bits_);
        default:
            wrong_kind("decimal");
    }
}

std::int32_t Value::day_number() const {
    if (kind() != CellKind::Date) wrong_kind("date");
    return static_cast<std::int32_t>(signed_bits());
}

Date Value::date() const {
    if (kind() == CellKind::DateTime) return date_time().date;
    return date_from_day_number(day_number());
}

std::int32_t Value::time_ms() const {
    if (kind() != CellKind::Time) wrong_kind("time");
    return static_cast<std::int32_t>(signed_bits());
}

TimeOfDay Value::time() const {
    return time_from_ms(time_ms());
}

std::int64_t Value::date_time_ms() const {
    if (kind() == CellKind::DateTime) return signed_bits();
    // A date reads as its midnight: day 2 is 172 800 000 ms.
    if (kind() == CellKind::Date) return signed_bits() * ms_per_day;
    wrong_kind("date-time");
}

DateTime Value::date_time() const {
    return date_time_from_ms(date_time_ms());
}

std::string_view Value::text() const {
    if (kind() != CellKind::Text) wrong_kind("text");
    return payload();
}

std::string_view Value::bytes() const {
    if (kind() != CellKind::Bytes && kind() != CellKind::Text) wrong_kind("bytes");
    return payload();
}

// A clear bit in present_ means null, with 64 columns to a word: column 70 is bit 6 of word 1. The
// kind belongs to the column and not to the row. There is no bounds check, so column must be below
// the column count.
Value Values::operator[](std::size_t column) const {
    const bool has = (present_[column / 64] >> (column % 64)) & 1;
    return Value(ds_, has ? ds_->kinds_[column] : CellKind::Null, has ? cells_[column] : 0);
}

Values Row::version(RowVersion v) const {
    const std::int64_t start = info_->version[static_cast<int>(v)];
    // A negative start marks a version this row does not have.
    if (start < 0) return Values();
    return Values(ds_, ds_->cells_at(start), ds_->columns.size());
}

Values Row::values() const {
    Values c = current();
    return c.present() ? c : original();
}

std::optional<std::size_t> Dataset::column_index(std::string_view name) const {
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (quorvi::text::iequals(columns[i].name, name)) return i;
    }
    return std::nullopt;
}

// Returns each row position exactly once: rows matched by changes first, in change order, then the
// rest in stream order. With no changes it is plain stream order.
std::vector<std::size_t> Dataset::rows_in_change_order() const {
    std::vector<std::size_t> order;
    order.reserve(rows_.size());
    if (!changes.empty()) {
        // Stable: items without a number keep their journal order among equals.
        std::vector<const Change*> items;
        for (const Change& c : changes) items.push_back(&c);
        std::stable_sort(items.begin(), items.end(), [](const Change* a, const Change* b) {
            // Changes without a number sort behind the numbered ones.
            const auto na = a->change_number.value_or(std::numeric_limits<std::uint32_t>::max());
            const auto nb = b->change_number.value_or(std::numeric_limits<std::uint32_t>::max());
            return na < nb;
        });
        // Row positions by id, in stream order; a change takes the first one not yet taken.
        std::vector<std::pair<std::uint32_t, std::size_t>> by_id;
        by_id.reserve(rows_.size());
        for (std::size_t i = 0; i < rows_.size(); ++i) by_id.emplace_back(rows_[i].id, i);
        std::sort(by_id.begin(), by_id.end());
        std::vector<bool> taken(rows_.size(), false);
        std::vector<std::size_t> used(by_id.size(), 0);  // per group of equal ids, at its start
        for (const Change* c : items) {
            if (!c->row_id) continue;
            // Position 0 is the lowest a pair can hold, so lower_bound lands on the first row with
            // this id.
            const auto group = static_cast<std::size_t>(
                std::lower_bound(by_id.begin(), by_id.end(),
                                 std::pair<std::uint32_t, std::size_t>(*c->row_id, 0)) -
                by_id.begin());
            if (group == by_id.size() || by_id[group].first != *c->row_id) continue;
            // Rows with ids 7, 3, 7 sort to (3,1), (7,0), (7,2). The first change to id 7 finds
            // group 1 and takes row 0, the second takes row 2, and a third gets k = 3, past the
            // end, and is skipped.
            const std::size_t k = group + used[group];
            if (k >= by_id.size() || by_id[k].first != *c->row_id) continue;
            ++used[group];
            taken[by_id[k].second] = true;
            order.push_back(by_id[k].second);
        }
        for (std::size_t i = 0; i < rows_.size(); ++i) {
            if (!taken[i]) order.push_back(i);
        }
        return order;
    }
    for (std::size_t i = 0; i < rows_.size(); ++i) order.push_back(i);
    return order;
}

}  // namespace quorvi::dataset
