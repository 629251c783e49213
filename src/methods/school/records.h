#pragma once

#include "module/module.h"

namespace quorvi::methods::school {

// The batch writes of the school's tables, with the delete checks that protect their
// dependent rows.
void register_records(module::Module& m);

}  // namespace quorvi::methods::school
