#pragma once

// The tables this server needs, as its schema files create them.
#include <string>
#include <string_view>
#include <vector>

namespace quorvi::schema {

struct ReferenceTable {
    std::string name;        // as the file spells it
    std::string create_sql;  // CREATE TABLE IF NOT EXISTS ..., without the closing ';'
};

// Every table of every schema file, in file order. Built into the program, so a check needs no
// source tree.
const std::vector<ReferenceTable>& reference_tables();

// The CREATE TABLE statements of one script; comments dropped, other statements refused
// (std::invalid_argument), since the schema files hold nothing else.
std::vector<ReferenceTable> split_schema_script(std::string_view script);

// The statement that creates `table` as a temporary table named `temporary_name`.
std::string temporary_create(const ReferenceTable& table, std::string_view temporary_name);

}  // namespace quorvi::schema
