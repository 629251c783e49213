#pragma once

#include "module/module.h"

namespace quorvi::methods::school {

// The methods of this domain: courses, subjects, teachers, classes, enrolments, documents and
// fee items.
void register_methods(module::Module& m);

}  // namespace quorvi::methods::school
