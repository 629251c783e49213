#include "companies.h"

namespace quorvi::methods::masterdata {

void register_companies(module::Module&) {}

}  // namespace quorvi::methods::masterdata
