#pragma once

#include <string>
#include <string_view>

namespace quorvi::methods::sales {

// Whether the writers of a table fill its rows' CHAVE.
enum class RowKey {
    Written,       // a row without CHAVE belongs to a sale without one
    MaybeMissing,  // a row without CHAVE may belong to a keyed sale of its store and number
};

// The join condition that ties a row of items, payments, receivables or cheques (alias `row`,
// whose store is its column `row_store`) to the header of its own sale (alias `sale`, of venda).
//
// A sale is its terminal key CHAVE and its number COD_VENDA. A sale without a key (fiscal
// printers, bar orders) is its store and number: two stores' keyless sales of one number are two
// sales. A keyless row whose store is not recorded matches the keyless sale of its number in any
// store: bar items are written without one (their numbers are unique), and a printer that sends
// none has 0 stored.
//
// Every statement that brings rows to their sale uses this one condition.
std::string sale_of_row(std::string_view sale, std::string_view row, std::string_view row_store,
                        RowKey key = RowKey::Written);

}  // namespace quorvi::methods::sales
