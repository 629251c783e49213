#pragma once

// A table as the database describes it in SHOW CREATE TABLE: its columns and keys.
#include <string>
#include <string_view>
#include <vector>

namespace quorvi::schema {

struct ColumnShape {
    std::string name;
    std::string definition;  // everything after the name: "varchar(60) DEFAULT NULL"
    std::string type;        // the type alone, lower case: "varchar(60)", "int(10) unsigned"
};

enum class KeyKind { Primary, Unique, Index, Other };

struct KeyShape {
    KeyKind kind = KeyKind::Index;
    std::string name;  // "PRIMARY" for the primary key
    std::vector<std::string> columns;
};

struct TableShape {
    std::string name;
    std::vector<ColumnShape> columns;
    std::vector<KeyShape> keys;
    std::string engine;
    std::string charset;  // the table's default character set

    // By name without regard to letter case, as MariaDB matches column names; nullptr if absent.
    const ColumnShape* column(std::string_view column_name) const;
    const KeyShape* key(std::string_view key_name) const;
    const KeyShape* primary_key() const;
};

// Reads the statement SHOW CREATE TABLE gives; throws std::invalid_argument on another form.
TableShape parse_create_table(std::string_view show_create);

// "`A`, `B`" for statements, "A, B" for people.
std::string quoted_list(const std::vector<std::string>& names);
std::string plain_list(const std::vector<std::string>& names);
std::string quote_name(std::string_view name);

}  // namespace quorvi::schema
