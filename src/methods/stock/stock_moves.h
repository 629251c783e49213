#pragma once

#include <string>

#include "module/db/connection.h"
#include "module/db/value.h"

namespace quorvi::methods::stock {

// A relative move of a balance, as sales and entries make them. `quantity` is exact (a
// decimal with four places) and positive for the usual case; `out` takes it away.
struct StockMove {
    std::int64_t branch = 0;
    std::int64_t location = 0;
    std::int64_t product = 0;
    db::Decimal quantity;
    bool out = true;
};

// Moves the `estoque` row of the move's product, branch and location, creating it when
// missing, and flags it for the feeds. One statement, so two sessions moving a missing row at
// once never create it twice nor lose a move.
void move_balance(db::Connection& conn, const StockMove& move, const db::DateTime& now);

// The same for the `controlados` balance of lot `lot`.
void move_lot_balance(db::Connection& conn, const StockMove& move, const std::string& lot,
                      const db::DateTime& now);

}  // namespace quorvi::methods::stock
