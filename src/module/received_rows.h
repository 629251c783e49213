#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dataset/dataset.h"
#include "module/db/binding.h"
#include "module/db/connection.h"

namespace quorvi::module {

class Call;
class PasswordCipher;

// A value the server writes itself instead of taking it from the received row.
using ServerValue = std::function<db::Value(const Call&)>;

// The name a column has in the received rows, where it differs from the table's.
struct ReceivedAs {
    std::string name;
};
inline ReceivedAs received_as(std::string name) {
    return {std::move(name)};
}

// One column a method writes: its name in the table, how the value is bound, and where the
// value comes from: the received column of the same name, a received column of another name,
// or the server.
struct Binding {
    Binding(std::string name, db::BindingType as) : column(std::move(name)), type(as) {}
    Binding(std::string name, db::BindingType as, ReceivedAs from)
        : column(std::move(name)), type(as), received(std::move(from.name)) {}
    Binding(std::string name, db::BindingType as, ServerValue value)
        : column(std::move(name)), type(as), server(std::move(value)) {}

    // The column read from the received rows.
    const std::string& source() const { return received.empty() ? column : received; }

    std::string column;
    db::BindingType type;
    std::string received = {};
    ServerValue server = {};
};
using Bindings = std::vector<Binding>;

// Values the server supplies, read from the call's clock once per call as local time (the
// clients' dates are the shop's local dates).
ServerValue constant(db::Value v);
db::Value server_date(const Call& call);       // today
db::Value server_date_time(const Call& call);  // now, whole seconds
db::Value server_time(const Call& call);       // the time of day
db::Value server_time_text(const Call& call);  // the time of day as "hh:nn:ss"

// Names are compared as MySQL compares column names: without regard to case.
bool same_column(std::string_view a, std::string_view b);

// The values bound from one received row, read by column name. Refers to its bindings, which
// must outlive it.
class RowValues {
  public:
    RowValues(std::span<const Binding> bindings, std::vector<db::Value> values)
        : bindings_(bindings), values_(std::move(values)) {}

    // The value of `column`; std::logic_error when no binding names it.
    const db::Value& value(std::string_view column) const;
    std::string text(std::string_view column) const { return value(column).text_or_empty(); }
    std::int32_t integer(std::string_view column) const { return value(column).int32_or(0); }
    std::int64_t int64(std::string_view column) const { return value(column).int64_or(0); }
    double real(std::string_view column) const { return value(column).double_or(0.0); }
    // A Currency binding's value; "0.0000" for anything else.
    db::Decimal decimal(std::string_view column) const;

    void set(std::string_view column, db::Value v);

    // The values as statement parameters, each named after its column.
    db::Params params() const;
    // The values in binding order, as an insert takes them.
    const std::vector<db::Value>& values() const& { return values_; }
    std::vector<db::Value>&& values() && { return std::move(values_); }

  private:
    std::size_t index(std::string_view column) const;

    std::span<const Binding> bindings_;
    std::vector<db::Value> values_;
};

// Reads the values of `bindings` from the rows of one dataset: each column looked up once, the
// server's own values (when there is a call) computed once. Every value is converted by its
// binding type: the current version of a row where it has one, else the original. A column
// missing from the dataset fails with "Field 'NAME' not found" when a row is read.
class RowReader {
  public:
    RowReader(const Call* call, const dataset::Dataset& ds, std::span<const Binding> bindings);

    // Appends the values of `row` to `out`.
    void append(std::size_t row, std::vector<db::Value>& out) const;
    RowValues operator()(std::size_t row) const;

  private:
    struct Source {
        const Binding* binding;
        std::optional<std::size_t> index;
        std::optional<db::Value> fixed;
    };
    const dataset::Dataset& ds_;
    std::span<const Binding> bindings_;
    std::vector<Source> sources_;
};

// One row, read once: for code that reads a single row by a few bindings.
RowValues read_row(const dataset::Dataset& ds, std::size_t row, std::span<const Binding> bindings);
RowValues read_row(const Call& call, const dataset::Dataset& ds, std::size_t row,
                   std::span<const Binding> bindings);

// One row of a received dataset, to be read through bindings of the reader's choosing.
struct ReceivedRow {
    const dataset::Dataset& ds;
    std::size_t index;
    RowValues read(std::span<const Binding> bindings) const {
        return read_row(ds, index, bindings);
    }
};

// Seals, in `values` bound by `bindings`, the texts of the columns named in `secrets`.
void seal_secrets(const PasswordCipher& passwords, const std::vector<std::string>& secrets,
                  std::span<const Binding> bindings, std::span<db::Value> values);

// The table's column names of `bindings`, in order.
std::vector<std::string> column_names(std::span<const Binding> bindings);

}  // namespace quorvi::module
