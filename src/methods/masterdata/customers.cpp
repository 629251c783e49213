#include "customers.h"

namespace quorvi::methods::masterdata {

void register_customers(module::Module&) {}

}  // namespace quorvi::methods::masterdata
