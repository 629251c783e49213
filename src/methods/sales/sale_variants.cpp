/*
 * Derives column lists from a base list and inserts rows while tolerating those already stored.
 * The two are independent and keep no state.
 */
#include "sale_variants.h"

#include <algorithm>
#include <span>

#include "db/batch.h"

namespace quorvi::methods::sales {

// Base order is kept. From A, B, C without B and with changes to C and D comes A, the new C, then
// D. A column named in both `without` and `changes` loses its place and is added at the end.
module::Bindings variant_of(const module::Bindings& base,
                            const std::vector<std::string_view>& without,
                            const module::Bindings& changes) {
    module::Bindings out;
    for (const auto& b : base) {
        if (std::ranges::any_of(
                without, [&](std::string_view w) { return module::same_column(w, b.column); }))
            continue;
        const auto change = std::ranges::find_if(changes, [&](const module::Binding& c) {
            return module::same_column(c.column, b.column);
        });
        out.push_back(change != changes.end() ? *change : b);
    }
    for (const auto& c : changes) {
        if (std::ranges::none_of(out, [&](const module::Binding& b) {
                return module::same_column(b.column, c.column);
            }))
            out.push_back(c);
    }
    return out;
}

void insert_new_rows(db::Connection& conn, std::string_view table,
                     const std::vector<std::string>& columns,
                     const std::vector<std::vector<db::Value>>& rows) {
    if (rows.empty()) return;
    try {
        db::insert_rows(conn, table, columns, rows);
        return;
    } catch (const db::Error& e) {
        if (!e.is_duplicate_key()) throw;
    }
    // Starting again from the first row is harmless, as a row already in the table is refused and
    // skipped. Errors other than duplicates still stop the loop.
    for (const auto& row : rows) {
        try {
            db::insert_rows(conn, table, columns, std::span(&row, 1));
        } catch (const db::Error& e) {
            if (!e.is_duplicate_key()) throw;
        }
    }
}

}  // namespace quorvi::methods::sales
