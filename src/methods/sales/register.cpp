#include "register.h"

namespace quorvi::methods::sales {

void register_methods(module::Module&) {}

}  // namespace quorvi::methods::sales
