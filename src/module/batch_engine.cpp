#include "module/batch_engine.h"

#include <algorithm>
#include <filesystem>
#include <initializer_list>

#include "module/db/batch.h"
#include "module/db/error.h"
#include "module/named_lock.h"

namespace quorvi::module {
namespace {

bool named_in(const std::vector<std::string>& names, const std::string& column) {
    return std::any_of(names.begin(), names.end(),
                       [&](const std::string& k) { return same_column(k, column); });
}

// The result points into `columns`, so it holds only while that vector lives unchanged; null means
// no binding has the column.
const Binding* binding_of(const Bindings& columns, std::string_view column) {
    auto it = std::find_if(columns.begin(), columns.end(),
                           [&](const Binding& b) { return same_column(b.column, column); });
    return it != columns.end() ? &*it : nullptr;
}

// A key column is bound as the first of `sources` that binds that column, or as received when
// none does.
Bindings key_bindings(const std::vector<std::string>& key,
                      std::initializer_list<const Bindings*> sources) {
    Bindings keys;
    // The result keeps the order of `key`, one binding per column. The delete checks rely on this
    // when they take the first value of a row as its first key.
    for (const auto& k : key) {
        const Binding* found = nullptr;
        for (const Bindings* s : sources) {
            if ((found = binding_of(*s, k))) break;
        }
        keys.push_back(found ? Binding{found->column, found->type, received_as(found->source())}
                             : Binding{k, db::BindingType::Variant});
    }
    return keys;
}

// Keys A and B give " WHERE A = :A AND B = :B", with the column names quoted. An empty list gives
// an empty string, which leaves the statement without any condition.
std::string where_clause(const Bindings& keys) {
    std::string sql;
    for (const auto& k : keys) {
        sql += sql.empty() ? " WHERE " : " AND ";
        sql += db::quote_identifier(k.column) + " = :" + k.column;
    }
    return sql;
}

std::vector<db::Params> key_params(const dataset::Dataset& ds, const Bindings& keys) {
    const RowReader read(nullptr, ds, keys);
    std::vector<db::Params> rows;
    rows.reserve(ds.row_count());
    for (std::size_t r = 0; r < ds.row_count(); ++r) rows.push_back(read(r).params());
    return rows;
}

void insert(Call& call, const BatchSpec& decl, const dataset::Dataset& ds) {
    std::vector<std::string> names;
    Bindings written;
    // The computed key takes the first place in `names`, matching the number pushed first for each
    // row below, and is skipped among the columns so that it is not listed twice.
    if (!decl.computed_key.empty()) names.push_back(decl.computed_key);
    for (const auto& b : decl.columns) {
        if (same_column(b.column, decl.computed_key)) continue;
        names.push_back(b.column);
        written.push_back(b);
    }
    // Declared outside the branch so that the lock outlives the numbering and is held until the
    // function returns, after the rows are inserted.
    std::optional<NamedLock> lock;
    std::int64_t next = 0;
    if (!decl.computed_key.empty()) {
        lock.emplace(call.db(), key_lock_name(decl.table, decl.computed_key),
                     "Could not number new rows of " + decl.table + " (" + decl.computed_key + ")");
        // With 41 as the highest stored key, three rows get 42, 43 and 44.
        next = next_key(call.db(), decl.table, decl.computed_key);
    }
    const RowReader read(&call, ds, written);
    const std::size_t width = names.size();
    std::vector<db::Value> values;
    values.reserve(ds.row_count() * width);
    for (std::size_t r = 0; r < ds.row_count(); ++r) {
        if (!decl.computed_key.empty()) values.emplace_back(next++);
        // Marks where this row's values begin after any computed key. `written` does not contain
        // that key, so sealing from an earlier position would pair values with the wrong columns.
        const std::size_t first = values.size();
        if (decl.complete_row) {
            RowValues row = read(r);
            // The column names are already fixed, so the callback must leave as many values as
            // `written` has, in the same order. Sealing comes afterwards and so covers a password
            // filled in here.
            decl.complete_row(call, row);
            const auto& completed = row.values();
            values.insert(values.end(), completed.begin(), completed.end());
        } else {
            read.append(r, values);
        }
        seal_secrets(call.passwords(), decl.secrets, written, std::span(values).subspan(first));
    }
    if (!decl.row_by_row) {
        db::insert_rows(call.db(), decl.table, names, values);
        return;
    }
    // `values` is one flat list, row after row: with a width of 4, row 2 takes the values 8 to 11.
    for (std::size_t r = 0; r < ds.row_count(); ++r)
        db::insert_rows(call.db(), decl.table, names, std::span(values).subspan(r * width, width));
}

void update(Call& call, const BatchSpec& decl, const std::vector<std::string>& key,
            const Bindings& columns, const std::vector<std::string>& insert_only,
            const dataset::Dataset& ds) {
    Bindings set;
    // Key columns stay out of SET, so a placeholder name does not stand for both a new value and
    // the value that finds the row.
    for (const auto& b : columns) {
        if (!named_in(key, b.column) && !named_in(insert_only, b.column)) set.push_back(b);
    }
    const auto keys = key_bindings(key, {&columns, &decl.columns});
    std::string sql = "UPDATE " + db::quote_identifier(decl.table) + " SET ";
    for (std::size_t i = 0; i < set.size(); ++i) {
        if (i > 0) sql += ", ";
        sql += db::quote_identifier(set[i].column) + " = :" + set[i].column;
    }
    sql += where_clause(keys);
    Bindings all = set;
    all.insert(all.end(), keys.begin(), keys.end());
    const RowReader read(&call, ds, all);
    std::vector<db::Params> rows;
    // Every row is read and sealed before the first statement runs, so a failure while preparing
    // one leaves the table untouched.
    for (std::size_t r = 0; r < ds.row_count(); ++r) {
        RowValues row = read(r);
        auto values = std::move(row).values();
        seal_secrets(call.passwords(), decl.secrets, all, values);
        rows.push_back(RowValues(all, std::move(values)).params());
    }
    db::execute_each(call.db(), sql, rows);
}

// The condition on `d` that finds the rows pointing to the row of key values `key`.
std::string dependent_where(const Dependent& d, db::Params& key_params,
                            const std::vector<db::Value>& key) {
    std::string sql = " WHERE " + db::quote_identifier(d.column) + " = :key";
    key_params.set("key", key.front());
    for (std::size_t i = 0; i < d.more_columns.size() && i + 1 < key.size(); ++i) {
        const std::string name = "key" + std::to_string(i + 1);
        sql += " AND " + db::quote_identifier(d.more_columns[i]) + " = :" + name;
        key_params.set(name, key[i + 1]);
    }
    return sql;
}

// The name a refusal gives the row: as received, or as stored when the row came without it.
std::string name_of(Call& call, const BatchSpec& decl, const Dependent& d, const RowValues& key,
                    const ReceivedRow& row) {
    if (row.ds.column_index(d.named_by)) {
        const Bindings name = {{d.named_by, db::BindingType::Text}};
        return row.read(name).text(d.named_by);
    }
    return call.db()
        .scalar("SELECT " + db::quote_identifier(d.named_by) + " FROM " +
                    db::quote_identifier(decl.table) +
                    where_clause(key_bindings(decl.key, {&decl.columns})) + " LIMIT 1",
                key.params())
        .text_or_empty();
}

// The delete refusal of one row: the first document that keeps it.
std::optional<std::string> refusal_of(Call& call, const BatchSpec& decl, const RowValues& key,
                                      const ReceivedRow& row) {
    for (const auto& d : decl.kept_by) {
        db::Params p;
        const std::string where = dependent_where(d, p, key.values());
        if (!call.db().exists("SELECT 1 FROM " + db::quote_identifier(d.table) + where + " LIMIT 1",
                              p))
            continue;
        if (d.named_by.empty()) return d.message;
        return d.message + name_of(call, decl, d, key, row) + d.after;
    }
    return std::nullopt;
}

void remove_dependents(Call& call, const BatchSpec& decl, const std::vector<db::Value>& key) {
    for (const auto& d : decl.removed_with) {
        try {
            db::Params p;
            const std::string where = dependent_where(d, p, key);
            call.db().execute("DELETE FROM " + db::quote_identifier(d.table) + where, p);
        } catch (const db::Error&) {
            throw std::runtime_error(d.message);
        }
    }
    if (decl.before_delete) decl.before_delete(call, key);
}

// Returns the refusal text of the last refused row, if any, having deleted nothing.
std::optional<std::string> remove(Call& call, const BatchSpec& decl, const dataset::Dataset& ds) {
    const auto keys = key_bindings(decl.key, {&decl.columns});
    const RowReader read(nullptr, ds, keys);
    std::vector<RowValues> rows;
    for (std::size_t r = 0; r < ds.row_count(); ++r) rows.push_back(read(r));
    if (!decl.kept_by.empty()) {
        std::optional<std::string> refusal;
        for (std::size_t r = 0; r < rows.size(); ++r) {
            if (auto text = refusal_of(call, decl, rows[r], {ds, r})) refusal = std::move(text);
        }
        if (refusal) return refusal;
    }
    const std::string sql = "DELETE FROM " + db::quote_identifier(decl.table) + where_clause(keys);
    const bool dependents = !decl.removed_with.empty() || decl.before_delete;
    std::optional<db::Transaction> whole;
    if (dependents) whole.emplace(call.db());
    for (const auto& row : rows) {
        if (dependents) remove_dependents(call, decl, row.values());
        call.db().execute(sql, row.params());
    }
    if (whole) whole->commit();
    return std::nullopt;
}

void delete_by(Call& call, const BatchSpec& decl, const DeleteCode& code,
               const dataset::Dataset& ds) {
    const std::string table = db::quote_identifier(decl.table);
    // Runs once however many rows came in; apply_batch has already returned if there were none.
    if (code.key.empty()) {
        call.db().execute("DELETE FROM " + table);
        return;
    }
    db::execute_each(call.db(), "DELETE FROM " + table + where_clause(code.key),
                     key_params(ds, code.key));
}

// "I" of rows that were sent before: the first row's key decides for the whole call.
bool first_row_stored(Call& call, const BatchSpec& decl, const dataset::Dataset& ds) {
    // Reads row 0, so the dataset must not be empty; apply_batch makes sure of that first.
    const auto keys = key_bindings(decl.key, {&decl.columns});
    return call.db().exists(
        "SELECT 1 FROM " + db::quote_identifier(decl.table) + where_clause(keys) + " LIMIT 1",
        read_row(ds, 0, keys).params());
}

// Aliases are followed one step: with {"DI", "D"}, "DI" becomes "D", which is not looked up again.
// The result refers to `decl` or `tipo`, so both must outlive it.
const std::string& resolved_code(const BatchSpec& decl, const std::string& tipo) {
    for (const auto& [alias, code] : decl.aliases) {
        if (alias == tipo) return code;
    }
    return tipo;
}

}  // namespace

AssertionFailure::AssertionFailure(const char* file, int line)
    : std::runtime_error("Assertion failure (" + std::filesystem::path(file).filename().string() +
                         ", line " + std::to_string(line) + ")") {}

const dataset::Dataset& single_dataset(const Call& call, std::string_view list) {
    const auto& datasets = call.list(list);
    // The message carries this line's number, so moving the check changes the text callers
    // receive.
    if (datasets.size() != 1) throw AssertionFailure(__FILE__, __LINE__);
    return datasets.front();
}

void no_statement(const std::string& tipo, const std::string& table) {
    throw db::Error("Operation '" + tipo + "' has no statement for " + table +
                    ": nothing to execute");
}

void apply_batch(Call& call, const BatchSpec& decl, const std::string& tipo,
                 const std::vector<dataset::Dataset>& datasets) {
    if (datasets.size() != 1) throw AssertionFailure(__FILE__, __LINE__);
    apply_batch(call, decl, tipo, datasets.front());
}

void apply_batch(Call& call, const BatchSpec& decl, const std::string& received_tipo,
                 const dataset::Dataset& ds) {
    const std::string& tipo = resolved_code(decl, received_tipo);
    // Comes before the code is checked, so an empty dataset succeeds even with an unknown code.
    if (ds.row_count() == 0) return;
    // The member's own codes come first, so one named "D" would replace the built-in delete.
    for (const auto& u : decl.updates) {
        if (u.code == tipo) return update(call, decl, u.key, u.columns, {}, ds);
    }
    for (const auto& d : decl.deletes) {
        if (d.code == tipo) return delete_by(call, decl, d, ds);
    }
    const bool handled = tipo.size() == 1 && decl.codes.find(tipo[0]) != std::string::npos;
    // Reports the code as received, not the one its alias led to.
    if (!handled) no_statement(received_tipo, decl.table);
    switch (tipo[0]) {
        case 'I':
            if (decl.resend_updates && first_row_stored(call, decl, ds))
                return update(call, decl, decl.key, decl.columns, decl.insert_only, ds);
            return insert(call, decl, ds);
        case 'A':
            return update(call, decl, decl.key, decl.columns, decl.insert_only, ds);
        case 'D':
            if (auto refusal = remove(call, decl, ds)) throw std::runtime_error(*refusal);
            return;
    }
}

}  // namespace quorvi::module
