/*
 * Stores received rows one at a time, each in its own transaction together with its effects, so a
 * row that arrives twice is kept once. record_rows turns the declared identity into a SELECT on
 * the table and hands record_row three callbacks for each row: test, insert, effects. They run in
 * that order inside the transaction, which is tried again from the start when an error is
 * transient. Rows committed before a failing one stay stored.
 */
#include "module/row_recording.h"

#include <algorithm>
#include <span>
#include <stdexcept>

#include "module/batch_engine.h"
#include "module/db/batch.h"
#include "module/db/error.h"

namespace quorvi::module {
namespace {

// Counts the first run too, so the fifth transient failure in a row is thrown to the caller.
constexpr int kAttempts = 5;

// The identity read as the row's own columns read it. A declaration whose identity is empty
// or names a column it does not store would take every row, or the wrong one, for a resend.
Bindings identity_bindings(const RowRecordingSpec& decl) {
    if (decl.identity.empty())
        throw std::logic_error("The recording of " + decl.table + " names no identity");
    Bindings out;
    for (const auto& name : decl.identity) {
        auto it = std::find_if(decl.columns.begin(), decl.columns.end(),
                               [&](const Binding& b) { return same_column(b.column, name); });
        if (it == decl.columns.end())
            throw std::logic_error("The identity column " + name + " is not a column of " +
                                   decl.table);
        out.emplace_back(it->column, it->type, received_as(it->source()));
    }
    return out;
}

std::string resend_test(const RowRecordingSpec& decl, const Bindings& identity) {
    std::string sql = "SELECT 1 FROM " + db::quote_identifier(decl.table);
    for (const auto& b : identity) {
        // Comparing addresses finds the first binding. Identity columns a and b give "WHERE a = :a
        // AND b = :b", with the column names quoted.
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
            // Returning here leaves the transaction without a commit; nothing has been written
            // yet.
            if (unit.already_stored()) return false;
            try {
                unit.insert();
            } catch (const db::Error& e) {
                // Only the insert is inside this inner try. A duplicate key raised by an effect
                // must not pass for a resend, so it goes to the outer handler instead.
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

void check_recording(const RowRecordingSpec& decl) {
    identity_bindings(decl);
}

void record_rows(Call& call, const RowRecordingSpec& decl) {
    const auto& ds = single_dataset(call, decl.list);
    const Bindings identity = identity_bindings(decl);
    const std::string stored_sql = resend_test(decl, identity);
    const std::vector<std::string> names = column_names(decl.columns);
    const RowReader read(&call, ds, decl.columns);
    // Reads the same row as `read` but only its identity columns, in the order in which
    // resend_test named the parameters.
    const RowReader identify(nullptr, ds, identity);
    for (std::size_t r = 0; r < ds.row_count(); ++r) {
        record_row(
            call.db(),
            {.already_stored = [&] { return call.db().exists(stored_sql, identify(r).params()); },
             .insert =
                 [&] {
                     const auto values = read(r).values();
                     db::insert_rows(call.db(), decl.table, names, std::span(&values, 1));
                 },
             .effects =
                 [&] {
                     if (decl.effects) decl.effects(call, ReceivedRow{ds, r});
                 }});
    }
}

}  // namespace quorvi::module
