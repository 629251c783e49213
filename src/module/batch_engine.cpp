#include "batch_engine.h"

#include <algorithm>
#include <filesystem>

#include "dataset/text.h"
#include "db/batch.h"
#include "db/error.h"
#include "wire_values.h"

namespace quorvi::module {
namespace {

bool same_name(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

bool is_key(const BatchSpec& decl, const std::string& column) {
    return std::any_of(decl.key.begin(), decl.key.end(),
                       [&](const std::string& k) { return same_name(k, column); });
}

std::vector<Binding> key_bindings(const BatchSpec& decl) {
    std::vector<Binding> keys;
    for (const auto& k : decl.key) {
        auto it = std::find_if(decl.columns.begin(), decl.columns.end(),
                               [&](const Binding& b) { return same_name(b.column, k); });
        keys.push_back(it != decl.columns.end() ? *it : Binding{k, db::BindingType::Variant});
    }
    return keys;
}

std::string where_clause(const std::vector<Binding>& keys) {
    std::string sql;
    for (const auto& k : keys) {
        sql += sql.empty() ? " WHERE " : " AND ";
        sql += db::quote_identifier(k.column) + " = :" + k.column;
    }
    return sql;
}

db::Params params_of(const std::vector<Binding>& bindings, std::vector<db::Value> values) {
    db::Params p;
    for (std::size_t i = 0; i < bindings.size(); ++i)
        p.set(bindings[i].column, std::move(values[i]));
    return p;
}

// A lock on the database server rather than in this process, so that every server writing to
// the same database takes turns.
class KeyLock {
  public:
    KeyLock(db::Connection& conn, const std::string& table, const std::string& column)
        : conn_(conn), name_("quorvi.key." + table + "." + column) {
        const db::Value got = conn_.scalar("SELECT GET_LOCK(:name, :wait)",
                                           {{"name", name_}, {"wait", kWaitSeconds}});
        const auto* ok = got.get_if<std::int64_t>();
        if (ok == nullptr || *ok != 1)
            throw db::Error("Could not number new rows of " + table + ": another call holds " +
                            column + " for longer than " + std::to_string(kWaitSeconds) + " s");
    }
    ~KeyLock() {
        try {
            conn_.execute("DO RELEASE_LOCK(:name)", {{"name", name_}});
        } catch (const std::exception&) {
            // A lost connection releases the lock on the server's side.
        }
    }
    KeyLock(const KeyLock&) = delete;
    KeyLock& operator=(const KeyLock&) = delete;

  private:
    static constexpr std::int64_t kWaitSeconds = 30;
    db::Connection& conn_;
    std::string name_;
};

std::int64_t highest_key(db::Connection& conn, const std::string& table,
                         const std::string& column) {
    const db::Value v = conn.scalar("SELECT COALESCE(MAX(" + db::quote_identifier(column) +
                                    "), 0) FROM " + db::quote_identifier(table));
    if (const auto* i = v.get_if<std::int64_t>()) return *i;
    throw db::Error("The highest " + column + " of " + table + " is not an integer");
}

void insert(Call& call, const BatchSpec& decl, const dataset::Dataset& ds) {
    std::vector<std::string> names;
    std::vector<Binding> received;
    if (!decl.computed_key.empty()) names.push_back(decl.computed_key);
    for (const auto& b : decl.columns) {
        if (same_name(b.column, decl.computed_key)) continue;
        names.push_back(b.column);
        received.push_back(b);
    }
    std::optional<KeyLock> lock;
    std::int64_t next_key = 0;
    if (!decl.computed_key.empty()) {
        lock.emplace(call.db(), decl.table, decl.computed_key);
        next_key = highest_key(call.db(), decl.table, decl.computed_key) + 1;
    }
    std::vector<std::vector<db::Value>> rows;
    rows.reserve(ds.row_count());
    for (std::size_t r = 0; r < ds.row_count(); ++r) {
        auto values = bound_values(ds, r, received);
        seal_secrets(call.passwords(), decl.secrets, received, values);
        if (!decl.computed_key.empty())
            values.insert(values.begin(), db::Value{static_cast<std::int64_t>(next_key++)});
        rows.push_back(std::move(values));
    }
    if (!decl.row_by_row) {
        db::insert_rows(call.db(), decl.table, names, rows);
        return;
    }
    for (const auto& row : rows) db::insert_rows(call.db(), decl.table, names, std::span(&row, 1));
}

void update(Call& call, const BatchSpec& decl, const dataset::Dataset& ds) {
    std::vector<Binding> set;
    for (const auto& b : decl.columns) {
        if (!is_key(decl, b.column)) set.push_back(b);
    }
    const auto keys = key_bindings(decl);
    std::string sql = "UPDATE " + db::quote_identifier(decl.table) + " SET ";
    for (std::size_t i = 0; i < set.size(); ++i) {
        if (i > 0) sql += ", ";
        sql += db::quote_identifier(set[i].column) + " = :" + set[i].column;
    }
    sql += where_clause(keys);
    std::vector<Binding> all = set;
    all.insert(all.end(), keys.begin(), keys.end());
    std::vector<db::Params> rows;
    for (std::size_t r = 0; r < ds.row_count(); ++r) {
        auto values = bound_values(ds, r, all);
        seal_secrets(call.passwords(), decl.secrets, all, values);
        rows.push_back(params_of(all, std::move(values)));
    }
    db::execute_each(call.db(), sql, rows);
}

// Returns the refusal text of the first refused row, if any; rows before it stay deleted.
std::optional<std::string> remove(Call& call, const BatchSpec& decl, const dataset::Dataset& ds) {
    const auto keys = key_bindings(decl);
    const std::string sql = "DELETE FROM " + db::quote_identifier(decl.table) + where_clause(keys);
    for (std::size_t r = 0; r < ds.row_count(); ++r) {
        auto values = bound_values(ds, r, keys);
        if (decl.refuse_delete) {
            if (auto refusal = decl.refuse_delete(call, values)) return refusal;
        }
        call.db().execute(sql, params_of(keys, std::move(values)));
    }
    return std::nullopt;
}

}  // namespace

AssertionFailure::AssertionFailure(const char* file, int line)
    : std::runtime_error("Assertion failure (" + std::filesystem::path(file).filename().string() +
                         ", line " + std::to_string(line) + ")") {}

std::vector<db::Value> bound_values(const dataset::Dataset& ds, std::size_t row,
                                    const std::vector<Binding>& bindings) {
    const dataset::Row r = ds.row(row);
    const dataset::Values values = r.current().present() ? r.current() : r.original();
    std::vector<db::Value> out;
    out.reserve(bindings.size());
    for (const auto& b : bindings) {
        const auto index = ds.column_index(b.column);
        if (!index) throw db::Error("Field '" + b.column + "' not found");
        db::Value v = values.present() ? to_db_value(values[*index]) : db::Value{};
        if (b.type == db::BindingType::Bytes) {
            // Raw-byte text travels in the Windows-1252 code page: what it cannot hold
            // becomes "?" before it is stored.
            if (const auto* text = v.get_if<std::string>()) {
                std::string ansi, back;
                dataset::text::utf8_to_cp1252(*text, ansi);
                dataset::text::cp1252_to_utf8(ansi, back);
                v = std::move(back);
                out.push_back(db::bind_value(db::BindingType::Text, v, b.column));
                continue;
            }
        }
        out.push_back(db::bind_value(b.type, v, b.column));
    }
    return out;
}

void seal_secrets(const PasswordCipher& passwords, const std::vector<std::string>& secrets,
                  const std::vector<Binding>& bindings, std::vector<db::Value>& values) {
    if (secrets.empty()) return;
    for (std::size_t i = 0; i < bindings.size(); ++i) {
        const bool secret = std::any_of(secrets.begin(), secrets.end(), [&](const std::string& s) {
            return same_name(s, bindings[i].column);
        });
        if (!secret) continue;
        if (const auto* plain = values[i].get_if<std::string>()) values[i] = passwords.seal(*plain);
    }
}

const dataset::Dataset& single_dataset(const Call& call, std::string_view list) {
    const auto& datasets = call.list(list);
    if (datasets.size() != 1) throw AssertionFailure(__FILE__, __LINE__);
    return datasets.front();
}

void apply_batch(Call& call, const BatchSpec& decl, const std::string& tipo,
                 const std::vector<dataset::Dataset>& datasets) {
    if (datasets.size() != 1) throw AssertionFailure(__FILE__, __LINE__);
    apply_batch(call, decl, tipo, datasets.front());
}

void apply_batch(Call& call, const BatchSpec& decl, const std::string& tipo,
                 const dataset::Dataset& ds) {
    const bool handled = tipo.size() == 1 && decl.codes.find(tipo[0]) != std::string::npos;
    if (ds.row_count() == 0) return;
    if (!handled) {
        throw db::Error("Operation '" + tipo + "' has no statement for " + decl.table +
                        ": nothing to execute");
    }
    switch (tipo[0]) {
        case 'I':
            return insert(call, decl, ds);
        case 'A':
            return update(call, decl, ds);
        case 'D':
            if (auto refusal = remove(call, decl, ds)) throw std::runtime_error(*refusal);
            return;
    }
}

}  // namespace quorvi::module
