#include "row_recording.h"

#include <algorithm>
#include <span>
#include <stdexcept>

#include "batch_engine.h"
#include "db/batch.h"
#include "db/error.h"

namespace quorvi::module {
namespace {

constexpr int kAttempts = 5;

// The identity read as the row's own columns read it. A declaration whose identity is empty
// or names a column it does not store would take every row, or the wrong one, for a resend.
Bindings identity_bindings(const RowRecordingSpec& spec) {
    if (spec.identity.empty())
        throw std::logic_error("The recording of " + spec.table + " names no identity");
    Bindings out;
    for (const auto& name : spec.identity) {
        auto it = std::find_if(spec.columns.begin(), spec.columns.end(),
                               [&](const Binding& b) { return same_column(b.column, name); });
        if (it == spec.columns.end())
            throw std::logic_error("The identity column " + name + " is not a column of " +
                                   spec.table);
        out.emplace_back(it->column, it->type, received_as(it->source()));
    }
    return out;
}

std::string resend_test(const RowRecordingSpec& spec, const Bindings& identity) {
    std::string sql = "SELECT 1 FROM " + db::quote_identifier(spec.table);
    for (const auto& b : identity) {
        sql += &b == &identity.front() ? " WHERE " : " AND ";
        sql += db::quote_identifier(b.column) + " = :" + b.column;
    }
    return sql + " LIMIT 1";
}

}  // namespace

bool record_row(db::Connection& conn, const RowUnit& unit) {
    for (int attempt = 1;; ++attempt) {
        try {
            db::Transaction tx(conn);
            if (unit.already_stored()) return false;
            try {
                unit.insert();
            } catch (const db::Error& e) {
                if (e.is_duplicate_key()) return false;
                throw;
            }
            if (unit.effects) unit.effects();
            tx.commit();
            return true;
        } catch (const db::Error& e) {
            if (!e.is_transient() || attempt == kAttempts) throw;
        }
    }
}

void check_recording(const RowRecordingSpec& spec) {
    identity_bindings(spec);
}

void record_rows(Call& call, const RowRecordingSpec& spec) {
    const auto& ds = single_dataset(call, spec.list);
    const Bindings identity = identity_bindings(spec);
    const std::string stored_sql = resend_test(spec, identity);
    const std::vector<std::string> names = column_names(spec.columns);
    const RowReader read(&call, ds, spec.columns);
    const RowReader identify(nullptr, ds, identity);
    for (std::size_t r = 0; r < ds.row_count(); ++r) {
        record_row(
            call.db(),
            {.already_stored = [&] { return call.db().exists(stored_sql, identify(r).params()); },
             .insert =
                 [&] {
                     const auto values = read(r).values();
                     db::insert_rows(call.db(), spec.table, names, std::span(&values, 1));
                 },
             .effects =
                 [&] {
                     if (spec.effects) spec.effects(call, ReceivedRow{ds, r});
                 }});
    }
}

}  // namespace quorvi::module
