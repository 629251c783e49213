#pragma once

#include "module/module.h"

namespace quorvi::methods::masterdata {

// The methods of sellers, employees, time clock, prescribers and buyers.
void register_staff(module::Module& m);

}  // namespace quorvi::methods::masterdata
