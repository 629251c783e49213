#pragma once

#include <string>
#include <string_view>

#include "module/module.h"

namespace quorvi::methods::finance {

// The lock PagarDetal pays payables under; whatever deletes payments takes it as well, so that
// no payment is committed between its check and its delete.
std::string payments_lock_name();

// Payables: their search, maintenance and payment, and the search of their payments.
void register_payables(module::Module& m);

}  // namespace quorvi::methods::finance
