#include "batch_engine.h"

#include <algorithm>
#include <filesystem>
#include <limits>

#include "dataset/text.h"
#include "db/batch.h"
#include "db/error.h"
#include "server_clock.h"
#include "wire_values.h"

namespace quorvi::module {
namespace {

bool same_name(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

bool named_in(const std::vector<std::string>& names, const std::string& column) {
    return std::any_of(names.begin(), names.end(),
                       [&](const std::string& k) { return same_name(k, column); });
}

// A key column is bound as the member binds that column, or as received when it writes none.
std::vector<Binding> key_bindings(const std::vector<std::string>& key,
                                  const std::vector<Binding>& columns) {
    std::vector<Binding> keys;
    for (const auto& k : key) {
        auto it = std::find_if(columns.begin(), columns.end(),
                               [&](const Binding& b) { return same_name(b.column, k); });
        keys.push_back(it != columns.end() ? Binding{it->column, it->type}
                                           : Binding{k, db::BindingType::Variant});
    }
    return keys;
}

// Raw-byte text travels in the Windows-1252 code page: what it cannot hold becomes "?" before
// it is stored. Plain ASCII is the same in both, so it is left as it is.
void through_ansi(std::string& text) {
    if (dataset::text::is_ascii(text)) return;
    std::string ansi, back;
    dataset::text::utf8_to_cp1252(text, ansi);
    dataset::text::cp1252_to_utf8(ansi, back);
    text = std::move(back);
}

// Reads the values of `bindings` from the rows of one dataset: each column looked up once, the
// server's own values (when there is a call) filled in once per call.
class RowReader {
  public:
    RowReader(const Call* call, const dataset::Dataset& ds, const std::vector<Binding>& bindings)
        : ds_(ds) {
        sources_.reserve(bindings.size());
        for (const auto& b : bindings) {
            Source s{&b, ds.column_index(b.column), std::nullopt};
            if (call != nullptr && b.server)
                s.fixed = db::bind_value(b.type, b.server(*call), b.column);
            sources_.push_back(std::move(s));
        }
    }

    // Appends the values of `row` to `out`, converted by their binding types: the current
    // version where the row has one, else the original.
    void append(std::size_t row, std::vector<db::Value>& out) const {
        const dataset::Row r = ds_.row(row);
        const dataset::Values values = r.current().present() ? r.current() : r.original();
        for (const auto& s : sources_) {
            if (s.fixed) {
                out.push_back(*s.fixed);
                continue;
            }
            const Binding& b = *s.binding;
            if (!s.index) throw db::Error("Field '" + b.column + "' not found");
            if (values.present() && append_plain(b.type, values[*s.index], out)) continue;
            db::Value v = values.present() ? to_db_value(values[*s.index]) : db::Value{};
            if (b.type == db::BindingType::Bytes) {
                if (auto* text = v.get_if<std::string>()) {
                    through_ansi(*text);
                    out.push_back(db::bind_value(db::BindingType::Text, std::move(v), b.column));
                    continue;
                }
            }
            out.push_back(db::bind_value(b.type, std::move(v), b.column));
        }
    }

    std::vector<db::Value> operator()(std::size_t row) const {
        std::vector<db::Value> out;
        out.reserve(sources_.size());
        append(row, out);
        return out;
    }

  private:
    // Most cells need no conversion: text bound as text, an integer within range. Those are
    // built in place, skipping the general conversions and their temporaries.
    static bool append_plain(db::BindingType type, const dataset::Value& cell,
                             std::vector<db::Value>& out) {
        using K = dataset::CellKind;
        if (cell.kind() == K::Text) {
            const std::string_view text = cell.text();
            const bool as_is = type == db::BindingType::Text ||
                               (type == db::BindingType::Bytes && dataset::text::is_ascii(text));
            if (!as_is) return false;
            out.emplace_back(std::string(text));
            return true;
        }
        if (cell.kind() == K::Int && type == db::BindingType::Integer) {
            const std::int64_t n = cell.as_int64();
            if (n < std::numeric_limits<std::int32_t>::min() ||
                n > std::numeric_limits<std::int32_t>::max())
                return false;  // the general conversion names the column in its error
            out.emplace_back(n);
            return true;
        }
        return false;
    }

    struct Source {
        const Binding* binding;
        std::optional<std::size_t> index;
        std::optional<db::Value> fixed;
    };
    const dataset::Dataset& ds_;
    std::vector<Source> sources_;
};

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
    std::vector<Binding> written;
    if (!decl.computed_key.empty()) names.push_back(decl.computed_key);
    for (const auto& b : decl.columns) {
        if (same_name(b.column, decl.computed_key)) continue;
        names.push_back(b.column);
        written.push_back(b);
    }
    std::optional<KeyLock> lock;
    std::int64_t next_key = 0;
    if (!decl.computed_key.empty()) {
        lock.emplace(call.db(), decl.table, decl.computed_key);
        next_key = highest_key(call.db(), decl.table, decl.computed_key) + 1;
    }
    const RowReader read(&call, ds, written);
    const std::size_t width = names.size();
    std::vector<db::Value> values;
    values.reserve(ds.row_count() * width);
    for (std::size_t r = 0; r < ds.row_count(); ++r) {
        if (!decl.computed_key.empty()) values.emplace_back(static_cast<std::int64_t>(next_key++));
        const std::size_t first = values.size();
        read.append(r, values);
        seal_secrets(call.passwords(), decl.secrets, written, std::span(values).subspan(first));
    }
    if (!decl.row_by_row) {
        db::insert_rows(call.db(), decl.table, names, values);
        return;
    }
    for (std::size_t r = 0; r < ds.row_count(); ++r)
        db::insert_rows(call.db(), decl.table, names, std::span(values).subspan(r * width, width));
}

void update(Call& call, const std::string& table, const std::vector<std::string>& key,
            const std::vector<Binding>& columns, const std::vector<std::string>& insert_only,
            const std::vector<std::string>& secrets, const dataset::Dataset& ds) {
    std::vector<Binding> set;
    for (const auto& b : columns) {
        if (!named_in(key, b.column) && !named_in(insert_only, b.column)) set.push_back(b);
    }
    const auto keys = key_bindings(key, columns);
    std::string sql = "UPDATE " + db::quote_identifier(table) + " SET ";
    for (std::size_t i = 0; i < set.size(); ++i) {
        if (i > 0) sql += ", ";
        sql += db::quote_identifier(set[i].column) + " = :" + set[i].column;
    }
    sql += where_clause(keys);
    std::vector<Binding> all = set;
    all.insert(all.end(), keys.begin(), keys.end());
    const RowReader read(&call, ds, all);
    std::vector<db::Params> rows;
    for (std::size_t r = 0; r < ds.row_count(); ++r) {
        auto values = read(r);
        seal_secrets(call.passwords(), secrets, all, values);
        rows.push_back(params_of(all, std::move(values)));
    }
    db::execute_each(call.db(), sql, rows);
}

// Returns the refusal text of the last refused row, if any, having deleted nothing.
std::optional<std::string> remove(Call& call, const BatchSpec& decl, const dataset::Dataset& ds) {
    const auto keys = key_bindings(decl.key, decl.columns);
    const RowReader read(nullptr, ds, keys);
    std::vector<std::vector<db::Value>> rows;
    for (std::size_t r = 0; r < ds.row_count(); ++r) rows.push_back(read(r));
    if (decl.refuse_delete) {
        std::optional<std::string> refusal;
        for (const auto& values : rows) {
            if (auto text = decl.refuse_delete(call, values)) refusal = std::move(text);
        }
        if (refusal) return refusal;
    }
    const std::string sql = "DELETE FROM " + db::quote_identifier(decl.table) + where_clause(keys);
    std::optional<db::Transaction> whole;
    if (decl.before_delete) whole.emplace(call.db());
    for (auto& values : rows) {
        if (decl.before_delete) decl.before_delete(call, values);
        call.db().execute(sql, params_of(keys, std::move(values)));
    }
    if (whole) whole->commit();
    return std::nullopt;
}

}  // namespace

ServerValue constant(db::Value v) {
    return [v = std::move(v)](const Call&) { return v; };
}

db::Value server_date(const Call& call) {
    return local_date_time(call.now()).date;
}

db::Value server_date_time(const Call& call) {
    return local_date_time(call.now());
}

AssertionFailure::AssertionFailure(const char* file, int line)
    : std::runtime_error("Assertion failure (" + std::filesystem::path(file).filename().string() +
                         ", line " + std::to_string(line) + ")") {}

std::vector<db::Value> bound_values(const dataset::Dataset& ds, std::size_t row,
                                    const std::vector<Binding>& bindings) {
    return RowReader(nullptr, ds, bindings)(row);
}

void seal_secrets(const PasswordCipher& passwords, const std::vector<std::string>& secrets,
                  const std::vector<Binding>& bindings, std::span<db::Value> values) {
    if (secrets.empty()) return;
    for (std::size_t i = 0; i < bindings.size(); ++i) {
        const bool secret = std::any_of(secrets.begin(), secrets.end(), [&](const std::string& s) {
            return same_name(s, bindings[i].column);
        });
        if (!secret) continue;
        if (const auto* plain = values[i].get_if<std::string>()) values[i] = passwords.seal(*plain);
    }
}

std::vector<db::Value> bound_values(const Call& call, const dataset::Dataset& ds, std::size_t row,
                                    const std::vector<Binding>& bindings) {
    return RowReader(&call, ds, bindings)(row);
}

db::Params bound_params(const dataset::Dataset& ds, std::size_t row,
                        const std::vector<Binding>& bindings) {
    return params_of(bindings, bound_values(ds, row, bindings));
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
    const auto own = std::find_if(decl.updates.begin(), decl.updates.end(),
                                  [&](const UpdateCode& u) { return u.code == tipo; });
    if (ds.row_count() == 0) return;
    if (own != decl.updates.end())
        return update(call, decl.table, own->key, own->columns, {}, decl.secrets, ds);
    if (!handled) {
        throw db::Error("Operation '" + tipo + "' has no statement for " + decl.table +
                        ": nothing to execute");
    }
    switch (tipo[0]) {
        case 'I':
            return insert(call, decl, ds);
        case 'A':
            return update(call, decl.table, decl.key, decl.columns, decl.insert_only, decl.secrets,
                          ds);
        case 'D':
            if (auto refusal = remove(call, decl, ds)) throw std::runtime_error(*refusal);
            return;
    }
}

}  // namespace quorvi::module
