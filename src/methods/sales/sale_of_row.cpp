/*
 * Builds the join condition as plain SQL text; aliases and column go in unquoted, so callers pass
 * fixed names.
 */
#include "methods/sales/sale_of_row.h"

namespace quorvi::methods::sales {

std::string sale_of_row(std::string_view sale, std::string_view row, std::string_view row_store,
                        RowKey key) {
    const std::string s(sale), r(row);
    // In SQL, NULL = NULL is not true, so keyless rows need their own branch.
    std::string keyless = r + ".CHAVE IS NULL AND ";
    if (key == RowKey::Written) keyless += s + ".CHAVE IS NULL AND ";
    keyless += "COALESCE(" + r + "." + std::string(row_store) + ", 0) IN (0, " + s + ".CODEMP)";
    return "(" + s + ".COD_VENDA = " + r + ".COD_VENDA AND (" + s + ".CHAVE = " + r +
           ".CHAVE OR (" + keyless + ")))";
}

}  // namespace quorvi::methods::sales
