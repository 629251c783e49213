#include "register.h"

namespace quorvi::methods::stock {

void register_methods(module::Module&) {}

}  // namespace quorvi::methods::stock
