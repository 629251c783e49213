#pragma once

#include "module/module.h"

namespace quorvi::methods::purchase {

// The payables of a purchase entry, generated from its instalments.
void register_payables(module::Module& m);

}  // namespace quorvi::methods::purchase
