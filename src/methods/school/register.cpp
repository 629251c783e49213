/*
 * Adds the school's record writes, then its searches, to one module.
 */
#include "register.h"

#include "records.h"
#include "searches.h"

namespace quorvi::methods::school {

void register_methods(module::Module& m) {
    register_records(m);
    register_searches(m);
}

}  // namespace quorvi::methods::school
