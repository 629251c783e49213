#pragma once

#include "module/module.h"

namespace quorvi::methods::sync {

// The 63 feeds terminals and the sales-force app synchronise through (GetImp...).
void register_feeds(module::Module& m);

}  // namespace quorvi::methods::sync
