/*
 * Offers the school domain by registering its table writes and then its searches.
 */
#include "methods/school/register.h"

#include "methods/school/records.h"
#include "methods/school/searches.h"

namespace quorvi::methods::school {

void register_methods(module::Module& m) {
    register_records(m);
    register_searches(m);
}

}  // namespace quorvi::methods::school
