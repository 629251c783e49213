#include "schema/password_columns.h"

#include <stdexcept>

#include "text/ascii.h"

namespace quorvi::schema {

const std::vector<SealedColumn>& sealed_columns() {
    static const std::vector<SealedColumn> columns = {{"filial", "SENHACE"},
                                                      {"filial", "SENHAAN"},
                                                      {"filial", "SENHAAR"},
                                                      {"filial", "NFESSENH"},
                                                      {"filial", "POPULAR_SENHA_LOJA"},
                                                      {"vendedor", "SENHA"},
                                                      {"usu", "SENHA"},
                                                      {"usu", "SENHA_MB"},
                                                      {"telas_acesso", "SENHA_SUP"}};
    return columns;
}

// Both names must match within one entry: SENHA counts in vendedor and usu, not in every table
// that has such a column.
bool is_sealed_column(std::string_view table, std::string_view column) {
    for (const auto& s : sealed_columns())
        if (text::iequals(s.table, table) && text::iequals(s.column, column)) return true;
    return false;
}

std::uint64_t count_clear_passwords(db::Connection& conn, const TableShape& table,
                                    std::string_view column) {
    std::uint64_t clear = 0;
    // A null value makes the comparison null, so those rows drop out as well.
    conn.for_each_row("SELECT " + quote_name(column) + " FROM " + quote_name(table.name) +
                          " WHERE " + quote_name(column) + " <> ''",
                      {}, [&](const db::Row& row) {
                          if (!module::PasswordCipher::is_sealed(row.chars(0))) ++clear;
                      });
    return clear;
}

std::uint64_t seal_clear_passwords(db::Connection& conn, const module::PasswordCipher& cipher,
                                   const TableShape& table, std::string_view column) {
    const KeyShape* primary = table.primary_key();
    if (primary == nullptr)
        throw std::runtime_error(table.name +
                                 " has no primary key: its passwords are left as "
                                 "they are");
    const std::string value = quote_name(column);
    const db::Result rows =
        conn.fetch_all("SELECT " + quoted_list(primary->columns) + ", " + value + " FROM " +
                       quote_name(table.name) + " WHERE " + value + " <> ''");
    // The placeholders follow the SELECT above: the new value first, then the row exactly as it
    // was read. With a primary key of (A, B), each update binds sealed, A, B, old, so the selected
    // columns must keep this order.
    std::string update = "UPDATE " + quote_name(table.name) + " SET " + value + " = ? WHERE ";
    for (const auto& c : primary->columns) update += quote_name(c) + " = ? AND ";
    update += value + " = ?";

    std::uint64_t sealed = 0;
    for (const auto& row : rows.rows) {
        const std::string stored = row.back().text_or_empty();
        // Sealing a sealed value again would wrap it twice.
        if (module::PasswordCipher::is_sealed(stored)) continue;
        std::vector<db::Value> values{cipher.seal(stored)};
        values.insert(values.end(), row.begin(), row.end());
        // Adds 0 when the row was changed or deleted after it was read.
        sealed += conn.execute_positional(update, values).affected_rows;
    }
    return sealed;
}

}  // namespace quorvi::schema
