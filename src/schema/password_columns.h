#pragma once

// The columns that hold passwords the server keeps sealed, and the sealing of values that an
// older server stored in the clear.
#include <cstdint>
#include <string_view>
#include <vector>

#include "module/db/connection.h"
#include "module/password_cipher.h"
#include "schema/table_shape.h"

namespace quorvi::schema {

struct SealedColumn {
    std::string_view table;
    std::string_view column;
};

// Every column whose methods seal what they store.
const std::vector<SealedColumn>& sealed_columns();
bool is_sealed_column(std::string_view table, std::string_view column);

// Stored values of `column` that are neither empty nor sealed.
std::uint64_t count_clear_passwords(db::Connection& conn, const TableShape& table,
                                    std::string_view column);

// Seals them one row at a time, each row found again by its primary key and its old value, so
// a value changed meanwhile is left alone. Returns the number of rows sealed; throws
// std::runtime_error when the table has no primary key.
std::uint64_t seal_clear_passwords(db::Connection& conn, const module::PasswordCipher& cipher,
                                   const TableShape& table, std::string_view column);

}  // namespace quorvi::schema
