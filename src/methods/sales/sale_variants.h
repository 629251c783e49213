#pragma once

#include <string_view>
#include <vector>

#include "module.h"

namespace quorvi::methods::sales {

// The columns of `base` without those named in `without`, each binding of `changes` taking the
// place of the base column of its name, or added at the end when the base has none.
module::Bindings variant_of(const module::Bindings& base,
                            const std::vector<std::string_view>& without,
                            const module::Bindings& changes);

// Inserts `rows` (values in the order of `columns`) as one statement. A row refused by a unique
// key counts as stored already, whether a concurrent call stored it or another of these rows
// is the same: the rows then go one by one and those refused are skipped.
void insert_new_rows(db::Connection& conn, std::string_view table,
                     const std::vector<std::string>& columns,
                     const std::vector<std::vector<db::Value>>& rows);

}  // namespace quorvi::methods::sales
