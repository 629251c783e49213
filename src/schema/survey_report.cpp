#include "schema/survey_report.h"

#include <iomanip>

#include "schema/upgrade.h"

namespace quorvi::schema {
namespace {

// std::setw holds for one output only, so each call sets it again; std::left stays set on the
// stream afterwards.
void line(std::ostream& out, std::string_view label, const std::string& what) {
    out << "  " << std::left << std::setw(22) << label << what << "\n";
}

std::string key_text(const KeyFinding& k) {
    return k.table + "." + k.key.name + " (" + plain_list(k.key.columns) + ")";
}

void print_key(std::ostream& out, const KeyFinding& k) {
    const char* kind = k.key.kind == KeyKind::Index ? "missing index" : "missing key";
    if (!k.blocked()) {
        line(out, kind, key_text(k) + ": the upgrade adds it");
        return;
    }
    std::string why;
    if (!k.conflict.empty()) why = k.conflict;
    // This does not lose a conflict, because compare_table searches for duplicates only when it
    // found none. Rows with null can come together with duplicates, so that reason is joined on
    // with "; ".
    if (k.duplicate_groups > 0)
        why = std::to_string(k.duplicate_groups) +
              " group(s) of rows share its values; a person must decide which to keep";
    if (k.rows_with_null > 0)
        why += (why.empty() ? "" : "; ") + std::to_string(k.rows_with_null) +
               " row(s) have no value in its columns";
    line(out, std::string(kind) + ", blocked", key_text(k) + ": " + why);
    // The 24 spaces are the indent of 2 plus the label width of 22 in line(), so the samples stand
    // under the text.
    for (const auto& d : k.first_duplicates) out << std::string(24, ' ') << d << "\n";
}

}  // namespace

void print_survey(const Survey& s, const std::string& database, std::ostream& out) {
    out << "Database " << database;
    if (!s.server_version.empty()) out << " (server " << s.server_version << ")";
    out << "\n\nServer settings\n";
    for (const auto& f : s.settings)
        line(out, f.problem.empty() ? "ok" : "setting",
             f.name + " = " + f.value + (f.problem.empty() ? "" : ": " + f.problem));
    for (const auto& n : s.charset_notes) line(out, "warning", "character sets: " + n);

    out << "\nTables (" << s.tables_expected << " expected)\n";
    std::size_t findings = 0;
    for (const ReferenceTable* t : s.missing_tables) {
        line(out, "missing table", t->name);
        ++findings;
    }
    for (const auto& c : s.columns) {
        const std::string name = c.table + "." + c.column;
        const std::string passwords = c.holds_passwords ? " (holds sealed passwords)" : "";
        switch (c.kind) {
            case ColumnFinding::Kind::Missing:
                line(out, "missing column", name + " " + c.our_definition + passwords);
                break;
            case ColumnFinding::Kind::Narrower:
                line(out, "narrow column",
                     name + " is " + c.existing_type + ", needs " + c.our_type + passwords);
                break;
            case ColumnFinding::Kind::OtherType:
                line(out, "warning",
                     name + " is " + c.existing_type + " where the server has " + c.our_type +
                         "; compare by hand, never changed");
                break;
        }
        ++findings;
    }
    for (const auto& k : s.missing_keys)
        if (!k.resend_safety) {
            print_key(out, k);
            ++findings;
        }
    if (findings == 0) line(out, "ok", "every table, column and index is there");

    out << "\nResend safety (keys that make a resent sale, item, payment or balance a no-op)\n";
    for (const auto& present : s.resend_keys_present) line(out, "ok", present);
    for (const auto& k : s.missing_keys)
        if (k.resend_safety) print_key(out, k);

    out << "\nStored passwords\n";
    for (const auto& c : s.clear_passwords)
        line(out, "warning",
             c.table + "." + c.column + ": " + std::to_string(c.count) +
                 " stored in the clear (--upgrade-database --seal-passwords "
                 "seals them)");
    if (s.clear_passwords.empty()) line(out, "ok", "none stored in the clear");

    const auto steps = plan_upgrade(s);
    std::size_t blocked = 0;
    for (const auto& k : s.missing_keys)
        if (k.blocked()) ++blocked;
    out << "\n";
    if (s.ready()) {
        out << "Ready: the server can use this database.\n";
    } else {
        out << "Not ready: --upgrade-database has " << steps.size() << " step(s) to apply";
        if (blocked > 0) out << "; " << blocked << " key(s) need a person's decision first";
        out << ".\n";
    }
}

}  // namespace quorvi::schema
