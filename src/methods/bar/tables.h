#pragma once

#include <cstdint>

#include "module/db/connection.h"
#include "module/module.h"

namespace quorvi::methods::bar {

// Recomputes the totals of order `pid` from its items.
void sum_order(db::Connection& conn, std::int32_t pid);

// Totalling, moving and joining tables.
void register_tables(module::Module& m);

}  // namespace quorvi::methods::bar
