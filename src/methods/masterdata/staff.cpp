#include "staff.h"

namespace quorvi::methods::masterdata {

void register_staff(module::Module&) {}

}  // namespace quorvi::methods::masterdata
