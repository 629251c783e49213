#pragma once

#include "catalogue.h"
#include "dataset/types.h"
#include "db/pool.h"

namespace quorvi::module {

// What every method shares: the connection pool, the schema's names, the limits on what
// clients send.
struct Services {
    db::Pool& pool;
    Catalogue& catalogue;
    dataset::Limits limits;
};

}  // namespace quorvi::module
