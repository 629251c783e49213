/*
 * Turns the findings of a survey into an ordered list of SQL statements, and prints or runs that
 * list. plan_upgrade touches no database: it collects ALTER clauses per table, and add_altered
 * joins them into one statement for each table. Statement order matters, since keys may name
 * columns that an earlier step adds. apply_upgrade then sends the steps one by one in exactly that
 * order.
 */
#include "schema/upgrade.h"

#include <algorithm>
#include <map>

#include "text/ascii.h"

namespace quorvi::schema {
namespace {

using Clauses = std::map<std::string, std::vector<std::string>>;  // table -> clauses, in order

std::string key_clause(const KeyShape& k) {
    switch (k.kind) {
        case KeyKind::Primary:
            return "ADD PRIMARY KEY (" + quoted_list(k.columns) + ")";
        case KeyKind::Unique:
            return "ADD UNIQUE KEY " + quote_name(k.name) + " (" + quoted_list(k.columns) + ")";
        default:
            return "ADD KEY " + quote_name(k.name) + " (" + quoted_list(k.columns) + ")";
    }
}

// Our type in place of the existing one, keeping the column's nullability, default, character
// set and comment as they are.
std::string widened(const ColumnFinding& c) {
    // The existing definition must begin with the existing type, because the type is cut off by
    // length. With "varchar(60) DEFAULT NULL" 11 characters go and " DEFAULT NULL" stays, so our
    // varchar(120) gives "varchar(120) DEFAULT NULL".
    return quote_name(c.column) + " " + c.our_type +
           c.existing_definition.substr(c.existing_type.size());
}

bool auto_increment(const ColumnFinding& c) {
    return text::lower_ascii(c.our_definition).find("auto_increment") != std::string::npos;
}

// One ALTER per table lets the server handle all its clauses in a single pass. Tables come in the
// map's name order, clauses in the order they were pushed. A table enters the map only together
// with a clause, so no list is empty.
void add_altered(std::vector<UpgradeStep>& steps, const std::string& purpose,
                 const Clauses& clauses) {
    for (const auto& [table, list] : clauses) {
        std::string sql = "ALTER TABLE " + quote_name(table);
        for (std::size_t i = 0; i < list.size(); ++i) sql += (i == 0 ? " " : ", ") + list[i];
        steps.push_back({purpose + " of " + table, sql});
    }
}

}  // namespace

std::vector<UpgradeStep> plan_upgrade(const Survey& survey) {
    std::vector<UpgradeStep> steps;
    for (const ReferenceTable* t : survey.missing_tables)
        steps.push_back({"create table " + t->name, t->create_sql});

    // An AUTO_INCREMENT column must be a key from the moment it exists: it comes with its key.
    std::vector<const KeyFinding*> keys_with_columns;
    Clauses added, widen;
    for (const auto& c : survey.columns) {
        if (c.kind == ColumnFinding::Kind::Missing) {
            std::string clause = "ADD COLUMN " + quote_name(c.column) + " " + c.our_definition;
            if (auto_increment(c)) {
                // Looks for an unblocked key that starts with this column; a key that merely
                // contains it further back is not taken. The result reads like "ADD COLUMN `n`
                // int(11) NOT NULL AUTO_INCREMENT, ADD PRIMARY KEY (`n`)".
                for (const auto& k : survey.missing_keys)
                    if (text::iequals(k.table, c.table) && !k.blocked() && !k.key.columns.empty() &&
                        text::iequals(k.key.columns.front(), c.column)) {
                        clause += ", " + key_clause(k.key);
                        // Remembered by address, so that the loop over primary and unique keys can
                        // pass over this one. The pointer stays good because the survey is const
                        // and outlives the call.
                        keys_with_columns.push_back(&k);
                        break;
                    }
            }
            added[c.table].push_back(clause);
        } else if (c.kind == ColumnFinding::Kind::Narrower) {
            widen[c.table].push_back("MODIFY COLUMN " + widened(c));
        }
    }
    add_altered(steps, "add missing columns", added);
    add_altered(steps, "widen columns", widen);

    // Built after the column steps, since an index may cover a column that they add.
    Clauses indexes;
    for (const auto& k : survey.missing_keys)
        if (k.key.kind == KeyKind::Index && !k.blocked())
            indexes[k.table].push_back(key_clause(k.key));
    add_altered(steps, "add indexes", indexes);

    for (const auto& k : survey.missing_keys) {
        if (k.key.kind == KeyKind::Index || k.blocked() ||
            std::find(keys_with_columns.begin(), keys_with_columns.end(), &k) !=
                keys_with_columns.end())
            continue;
        // Each of these keys gets its own ALTER, so one that fails does not undo a key added
        // before it.
        steps.push_back(
            {std::string(k.key.kind == KeyKind::Primary ? "add primary key" : "add unique key") +
                 " " + k.key.name + " of " + k.table,
             "ALTER TABLE " + quote_name(k.table) + " " + key_clause(k.key)});
    }
    return steps;
}

// The purpose is written as an SQL comment and each statement ends with a semicolon, so the output
// can be read as a script.
void print_steps(const std::vector<UpgradeStep>& steps, std::ostream& out) {
    for (const auto& s : steps) out << "-- " << s.purpose << "\n" << s.sql << ";\n";
}

void apply_upgrade(db::Connection& conn, const std::vector<UpgradeStep>& steps, std::ostream& out) {
    for (const auto& s : steps) {
        // Flushed first, so a long ALTER is visible while it runs and a failing one is the last
        // statement shown. MariaDB commits each such statement by itself, so the steps before a
        // failure stay in place.
        out << "-- " << s.purpose << "\n" << s.sql << ";\n" << std::flush;
        conn.execute_positional(s.sql, {});
    }
}

}  // namespace quorvi::schema
