#pragma once

// How a live database differs from the tables this server needs: what an administrator taking
// over an older installation must know before the server writes to it.
#include <cstdint>
#include <string>
#include <vector>

#include "module/db/connection.h"
#include "schema/reference_schema.h"
#include "schema/table_shape.h"

namespace quorvi::schema {

struct SettingFinding {
    std::string name;
    std::string value;
    std::string problem;  // empty when the value is fine
};

struct ColumnFinding {
    enum class Kind { Missing, Narrower, OtherType };
    Kind kind = Kind::Missing;
    std::string table;
    std::string column;
    std::string existing_definition = {};  // empty when missing
    std::string existing_type = {};
    std::string our_definition;
    std::string our_type;
    bool holds_passwords = false;
};

struct KeyFinding {
    std::string table;
    KeyShape key;  // ours
    bool resend_safety = false;
    bool columns_missing = false;  // some of its columns are added first
    std::uint64_t duplicate_groups = 0;
    std::vector<std::string> first_duplicates = {};  // "A=1, B=x: 2 rows"
    std::uint64_t rows_with_null = 0;                // for a primary key
    std::string conflict = {};  // why it cannot be added as it is, when not for duplicates

    bool blocked() const { return duplicate_groups > 0 || rows_with_null > 0 || !conflict.empty(); }
};

struct ClearPasswords {
    std::string table;
    std::string column;
    std::uint64_t count = 0;
};

struct Survey {
    std::string server_version;
    std::vector<SettingFinding> settings;
    std::vector<std::string> charset_notes;
    std::vector<const ReferenceTable*> missing_tables;
    std::vector<ColumnFinding> columns;
    std::vector<KeyFinding> missing_keys;
    std::vector<std::string> resend_keys_present;  // "venda.uq_venda_sale"
    std::vector<ClearPasswords> clear_passwords;
    std::size_t tables_expected = 0;
    // The live shapes of the tables compared, for the steps that follow a survey.
    std::vector<TableShape> existing;
    std::vector<TableShape> reference;

    // Nothing the upgrade must add or a person must settle; warnings (columns of another type,
    // character sets, passwords in the clear) do not count.
    bool ready() const;
    const TableShape* existing_table(std::string_view name) const;
    const TableShape* reference_table(std::string_view name) const;
};

enum class SurveyScope {
    Full,        // every table, key and setting, with the duplicate rows that block a key
    Essentials,  // resend-safety keys and password columns only, no row is read: for start-up
};

// The unique keys that make a resent sale, item, payment or balance a no-op, by table and name.
struct ResendSafetyKey {
    std::string_view table;
    std::string_view key;
};
const std::vector<ResendSafetyKey>& resend_safety_keys();

// Reads the database of `conn`. The reference tables are created as temporary tables of this
// connection to let the server spell their definitions, and dropped again. `connection_charset`
// is the connection definition's CharacterSet. Throws db errors as they come.
Survey survey_database(db::Connection& conn, std::string_view connection_charset,
                       SurveyScope scope = SurveyScope::Full);

// One line per missing resend-safety key and too-narrow password column, for the log.
std::vector<std::string> startup_warnings(const Survey& essentials);

}  // namespace quorvi::schema
