/*
 * Compares the connected database with the reference tables and gathers what is missing or differs
 * in one Survey. Each reference table found in the database is built as a temporary table on the
 * same connection, and both are read back through SHOW CREATE TABLE, so the two shapes come in the
 * server's own spelling. compare_table() then checks columns and keys; a full survey also looks
 * for rows a missing key would refuse and for passwords in clear, and checks settings and
 * character sets. The essentials scope keeps to resend-safety keys and sealed columns. ready() and
 * startup_warnings() only read the finished Survey.
 */
#include "schema/database_survey.h"

#include <algorithm>
#include <map>

#include "module/db/settings.h"
#include "schema/password_columns.h"
#include "schema/type_widening.h"
#include "text/ascii.h"

namespace quorvi::schema {
namespace {

constexpr std::size_t kDuplicatesShown = 5;

bool same_names(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](const auto& x, const auto& y) { return text::iequals(x, y); });
}

bool contains_name(const std::vector<std::string>& names, std::string_view name) {
    return std::any_of(names.begin(), names.end(),
                       [&](const auto& n) { return text::iequals(n, name); });
}

// Whether the existing table already has what `ours` gives: the same primary key; a unique key
// (or primary key) over some of the same columns, which keeps them unique too; an index whose
// leading columns are ours.
bool satisfied(const TableShape& existing, const KeyShape& ours) {
    for (const auto& k : existing.keys) {
        switch (ours.kind) {
            case KeyKind::Primary:
                // Equal size and every column found among ours make the same set, in any order:
                // (a, b) matches (b, a).
                if (k.kind == KeyKind::Primary && k.columns.size() == ours.columns.size() &&
                    std::all_of(k.columns.begin(), k.columns.end(),
                                [&](const auto& c) { return contains_name(ours.columns, c); }))
                    return true;
                break;
            case KeyKind::Unique:
                // Uniqueness over fewer columns is the stricter rule: if a alone is unique, so is
                // (a, b). A key over (a, b, c) does not do, since it lets (a, b) repeat.
                if ((k.kind == KeyKind::Primary || k.kind == KeyKind::Unique) &&
                    std::all_of(k.columns.begin(), k.columns.end(),
                                [&](const auto& c) { return contains_name(ours.columns, c); }))
                    return true;
                break;
            case KeyKind::Index:
                // (a, b, c) serves for our (a, b), but not for our (b, a). The size test comes
                // first because the range taken from k.columns would otherwise run past its end.
                if (k.kind != KeyKind::Other && k.columns.size() >= ours.columns.size() &&
                    same_names({k.columns.begin(), k.columns.begin() + static_cast<std::ptrdiff_t>(
                                                                           ours.columns.size())},
                               ours.columns))
                    return true;
                break;
            case KeyKind::Other:
                return true;
        }
    }
    return false;
}

bool is_resend_safety(std::string_view table, const KeyShape& key) {
    const auto& all = resend_safety_keys();
    return std::any_of(all.begin(), all.end(), [&](const ResendSafetyKey& r) {
        return text::iequals(r.table, table) && text::iequals(r.key, key.name);
    });
}

// The essentials survey visits just the tables this picks, so it has to cover whatever
// compare_table() keeps in that scope: resend-safety keys and sealed columns.
bool essential(const ReferenceTable& t) {
    for (const auto& r : resend_safety_keys())
        if (text::iequals(r.table, t.name)) return true;
    for (const auto& s : sealed_columns())
        if (text::iequals(s.table, t.name)) return true;
    return false;
}

TableShape show_create(db::Connection& conn, std::string_view table) {
    const db::Result r = conn.fetch_all("SHOW CREATE TABLE " + quote_name(table));
    return parse_create_table(r.rows.at(0).at(1).text_or_empty());
}

TableShape reference_shape(db::Connection& conn, const ReferenceTable& table) {
    const std::string temporary = "quorvi_reference_" + table.name;
    // Clears what an earlier survey on this connection left if it failed before its own drop. The
    // TEMPORARY keyword keeps both drops off an ordinary table of that name.
    conn.execute_positional("DROP TEMPORARY TABLE IF EXISTS " + quote_name(temporary), {});
    conn.execute_positional(temporary_create(table, temporary), {});
    TableShape shape = show_create(conn, temporary);
    conn.execute_positional("DROP TEMPORARY TABLE " + quote_name(temporary), {});
    // The shape was parsed under the temporary name; compare_table() looks up resend-safety keys
    // and sealed columns by the reference one.
    shape.name = table.name;
    return shape;
}

// The groups of rows that share a value of every key column, none of them null (a unique key
// lets nulls repeat).
void find_duplicates(db::Connection& conn, const TableShape& existing, KeyFinding& f) {
    // Needs every key column to exist in the table, which compare_table() checks first. For
    // columns a and b, quoting aside, the three pieces of SQL are "a IS NOT NULL AND b IS NOT
    // NULL", "a, b" and "'a=', a, ', b=', b", the last giving text such as a=1, b=2 through
    // CONCAT.
    std::string not_null, group, shown;
    for (const auto& c : f.key.columns) {
        const std::string q = quote_name(c);
        not_null += (not_null.empty() ? "" : " AND ") + q + " IS NOT NULL";
        group += (group.empty() ? "" : ", ") + q;
        shown += (shown.empty() ? "'" : ", ', ") + c + "=', " + q;
    }
    const std::string from = " FROM " + quote_name(existing.name);
    const std::string duplicates =
        from + " WHERE " + not_null + " GROUP BY " + group + " HAVING COUNT(*) > 1";
    f.duplicate_groups = static_cast<std::uint64_t>(
        conn.scalar("SELECT COUNT(*) FROM (SELECT 1" + duplicates + ") AS duplicate_groups")
            .int64_or(0));
    if (f.duplicate_groups > 0) {
        // Largest groups first; the key columns break ties, so the same data lists the same
        // examples. CONCAT cannot give null here, as the condition leaves out null columns.
        conn.for_each_row("SELECT CONCAT(" + shown + "), COUNT(*)" + duplicates +
                              " ORDER BY COUNT(*) DESC, " + group + " LIMIT " +
                              std::to_string(kDuplicatesShown),
                          {}, [&](const db::Row& row) {
                              f.first_duplicates.push_back(std::string(row.chars(0)) + ": " +
                                                           row.value(1).to_string() + " rows");
                          });
    }
    // A primary key refuses nulls, which the search above passes over, so rows with a null in any
    // key column are counted separately.
    if (f.key.kind == KeyKind::Primary) {
        std::string any_null;
        for (const auto& c : f.key.columns)
            any_null += (any_null.empty() ? "" : " OR ") + quote_name(c) + " IS NULL";
        f.rows_with_null = static_cast<std::uint64_t>(
            conn.scalar("SELECT COUNT(*)" + from + " WHERE " + any_null).int64_or(0));
    }
}

void compare_table(db::Connection& conn, const TableShape& ours, const TableShape& existing,
                   SurveyScope scope, Survey& s) {
    for (const auto& c : ours.columns) {
        const bool password = is_sealed_column(ours.name, c.name);
        if (scope == SurveyScope::Essentials && !password) continue;
        ColumnFinding f{.table = existing.name,
                        .column = c.name,
                        .our_definition = c.definition,
                        .our_type = c.type,
                        .holds_passwords = password};
        const ColumnShape* e = existing.column(c.name);
        if (e == nullptr) {
            f.kind = ColumnFinding::Kind::Missing;
        } else {
            f.existing_definition = e->definition;
            f.existing_type = e->type;
            const Fit fit = compare_types(e->type, c.type);
            if (fit == Fit::Holds) continue;
            f.kind = fit == Fit::Narrower ? ColumnFinding::Kind::Narrower
                                          : ColumnFinding::Kind::OtherType;
        }
        s.columns.push_back(std::move(f));
    }
    for (const auto& k : ours.keys) {
        const bool resend = is_resend_safety(ours.name, k);
        if (scope == SurveyScope::Essentials && !resend) continue;
        if (satisfied(existing, k)) {
            // Recorded under our key's name, even when a key of another name does the work, since
            // satisfied() does not compare names.
            if (resend) s.resend_keys_present.push_back(ours.name + "." + k.name);
            continue;
        }
        KeyFinding f{.table = existing.name, .key = k, .resend_safety = resend};
        f.columns_missing = std::any_of(k.columns.begin(), k.columns.end(),
                                        [&](const auto& c) { return !existing.column(c); });
        // A table can have one primary key, and satisfied() has already ruled out that this one
        // matches ours, so ours cannot be added beside it.
        if (k.kind == KeyKind::Primary && existing.primary_key() != nullptr) {
            f.conflict = "the table has another primary key (" +
                         plain_list(existing.primary_key()->columns) + ")";
        } else if (const KeyShape* same_name = existing.key(k.name);
                   same_name != nullptr && k.kind != KeyKind::Primary) {
            f.conflict =
                "a key of that name covers other columns (" + plain_list(same_name->columns) + ")";
        } else if (scope == SurveyScope::Full && k.kind != KeyKind::Index && !f.columns_missing) {
            // Reached only for keys that can refuse rows and have no conflict: a plain index
            // accepts repeated values, and with a column missing the queries would name an unknown
            // one. Findings that do not get here were not searched for duplicates, which is not
            // the same as having none.
            find_duplicates(conn, existing, f);
        }
        s.missing_keys.push_back(std::move(f));
    }
    if (scope == SurveyScope::Full) {
        for (const auto& c : ours.columns) {
            // A missing column is already among the findings, and there is nothing in it to count.
            if (!is_sealed_column(ours.name, c.name) || existing.column(c.name) == nullptr)
                continue;
            const std::uint64_t clear = count_clear_passwords(conn, existing, c.name);
            if (clear > 0) s.clear_passwords.push_back({existing.name, c.name, clear});
        }
    }
}

void survey_settings(db::Connection& conn, Survey& s) {
    const db::Result r = conn.fetch_all(
        "SELECT @@lower_case_table_names, @@sql_mode, @@version, @@character_set_server");
    const auto& row = r.rows.at(0);
    s.server_version = row[2].to_string();
    const std::string lower = row[0].to_string();
    s.settings.push_back({"lower_case_table_names", lower,
                          lower == "1"
                              ? ""
                              : "the methods spell table names in varying letter case; the server "
                                "needs 1 (set before the data folder is created)"});
    const std::string mode = row[1].text_or_empty();
    std::string problem;
    for (std::string_view flag :
         {"ANSI_QUOTES", "PIPES_AS_CONCAT", "NO_BACKSLASH_ESCAPES", "ORACLE"}) {
        std::string_view rest = mode;
        while (!rest.empty()) {
            const std::string_view item = rest.substr(0, rest.find(','));
            if (item == flag) problem += (problem.empty() ? "" : ", ") + std::string(flag);
            // Drops the item and its comma; min() covers the last item, which has no comma. From
            // "ANSI_QUOTES,ORACLE" it removes 12 characters, then the remaining 6, not 7. Whole
            // items are compared, so a flag inside a longer name does not match.
            rest.remove_prefix(std::min(rest.size(), item.size() + 1));
        }
    }
    if (!problem.empty())
        problem += " change how the statements of the server and its clients read; remove them";
    s.settings.push_back({"sql_mode", mode, problem});
}

void survey_charsets(std::string_view connection_charset, Survey& s) {
    const bool wide = db::text_is_wide(connection_charset);
    std::map<std::string, std::vector<std::string>> by_charset;
    for (const auto& t : s.existing) {
        // The prefix takes in utf8, utf8mb3 and utf8mb4. Tables are noted only when they and the
        // connection disagree: a wide connection gets a note for latin1 tables and none for
        // utf8mb4 ones.
        const bool table_wide = t.charset.starts_with("utf8");
        if (table_wide != wide) by_charset[t.charset].push_back(t.name);
    }
    for (const auto& [charset, tables] : by_charset) {
        std::string names;
        for (std::size_t i = 0; i < tables.size() && i < 8; ++i)
            names += (i == 0 ? "" : ", ") + tables[i];
        if (tables.size() > 8) names += ", ...";
        s.charset_notes.push_back(
            std::to_string(tables.size()) + " table(s) in " + charset + " (" + names +
            ") while the connection definition's CharacterSet is " +
            (connection_charset.empty() ? std::string("not set (Ansi)")
                                        : std::string(connection_charset)) +
            (wide ? ": text outside " + charset + " is stored as '?'"
                  : ": clients read text as Windows-1252, and other characters as '?'"));
    }
}

}  // namespace

// is_resend_safety() matches these against the parsed reference shapes by table and key name. A
// key renamed in the reference has to be renamed here too, or it drops out of the essentials
// survey and its warnings.
const std::vector<ResendSafetyKey>& resend_safety_keys() {
    static const std::vector<ResendSafetyKey> keys = {{"venda", "uq_venda_sale"},
                                                      {"vendasprod", "uq_vendasprod_item"},
                                                      {"vendasparc", "uq_vendasparc_payment"},
                                                      {"controlados", "uq_controlados_lote"},
                                                      {"estoque", "PRIMARY"}};
    return keys;
}

// Missing plain indexes block as well, since missing_keys takes them too. Columns of another type,
// character set notes and clear passwords do not. An essentials survey has no settings, and all_of
// over nothing is true, so its result says nothing about them.
bool Survey::ready() const {
    return std::all_of(settings.begin(), settings.end(),
                       [](const auto& f) { return f.problem.empty(); }) &&
           missing_tables.empty() && missing_keys.empty() &&
           std::all_of(columns.begin(), columns.end(), [](const ColumnFinding& c) {
               return c.kind == ColumnFinding::Kind::OtherType;
           });
}

// The pointer leads into existing, so it holds as long as the Survey lives and the vector is left
// alone.
const TableShape* Survey::existing_table(std::string_view name) const {
    for (const auto& t : existing)
        if (text::iequals(t.name, name)) return &t;
    return nullptr;
}

// Null also for a reference table the database lacks, as its shape is not built.
const TableShape* Survey::reference_table(std::string_view name) const {
    for (const auto& t : reference)
        if (text::iequals(t.name, name)) return &t;
    return nullptr;
}

Survey survey_database(db::Connection& conn, std::string_view connection_charset,
                       SurveyScope scope) {
    Survey s;
    if (scope == SurveyScope::Full) survey_settings(conn, s);

    std::map<std::string, std::string> live;  // lower-case name -> name as stored
    conn.for_each_row(
        "SELECT TABLE_NAME FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() "
        "AND TABLE_TYPE = 'BASE TABLE'",
        {}, [&](const db::Row& row) {
            // A server that keeps letter case may store names unlike the reference's, so lookups
            // go by lower case and queries by the stored name. Of two names differing only in
            // case, emplace keeps the first.
            live.emplace(text::lower_ascii(row.chars(0)), std::string(row.chars(0)));
        });

    for (const auto& table : reference_tables()) {
        if (scope == SurveyScope::Essentials && !essential(table)) continue;
        ++s.tables_expected;
        const auto found = live.find(text::lower_ascii(table.name));
        if (found == live.end()) {
            s.missing_tables.push_back(&table);
            continue;
        }
        // Pushed in pairs, so reference[i] and existing[i] are the same table. back() is used
        // before the next push, which may move the elements.
        s.reference.push_back(reference_shape(conn, table));
        s.existing.push_back(show_create(conn, found->second));
        compare_table(conn, s.reference.back(), s.existing.back(), scope, s);
    }
    // Has to follow the loop, as it reads the character sets from s.existing.
    if (scope == SurveyScope::Full) survey_charsets(connection_charset, s);
    return s;
}

std::vector<std::string> startup_warnings(const Survey& essentials) {
    std::vector<std::string> lines;
    for (const ReferenceTable* t : essentials.missing_tables)
        lines.push_back("warning: table " + t->name +
                        " is missing; run srvquorvi --check-database");
    for (const auto& k : essentials.missing_keys)
        if (k.resend_safety)
            lines.push_back("warning: " + k.table + " lacks its unique key " + k.key.name + " (" +
                            plain_list(k.key.columns) +
                            "): a resent call can store its rows twice; run srvquorvi "
                            "--check-database");
    // A password column of another type gets no line; only one that is missing or narrower than
    // ours does.
    for (const auto& c : essentials.columns)
        if (c.holds_passwords && c.kind != ColumnFinding::Kind::OtherType)
            lines.push_back("warning: password column " + c.table + "." + c.column + " is " +
                            (c.kind == ColumnFinding::Kind::Missing ? "missing" : c.existing_type) +
                            " and needs " + c.our_type +
                            " for sealed passwords; run srvquorvi --check-database");
    return lines;
}

}  // namespace quorvi::schema
