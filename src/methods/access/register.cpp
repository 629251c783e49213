/*
 * Registers the access methods on one module, those for users before those for screens.
 */
#include "methods/access/register.h"

#include "methods/access/screens.h"
#include "methods/access/users.h"

namespace quorvi::methods::access {

void register_methods(module::Module& m) {
    register_users(m);
    register_screens(m);
}

}  // namespace quorvi::methods::access
