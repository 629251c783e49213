#pragma once

#include <cstdint>

#include "module/module.h"

namespace quorvi::methods::finance {

// The daily rate in ten-thousandths of a percent for a monthly rate `taxa` (ten-thousandths)
// reduced by `jurret` percent (thousandths; 0 or less: no reduction), rounded ties to even.
std::int64_t daily_rate(std::int64_t taxa, std::int64_t jurret);

// Simple daily interest on open receivables up to a date (CalcularJuros).
void register_interest(module::Module& m);

}  // namespace quorvi::methods::finance
