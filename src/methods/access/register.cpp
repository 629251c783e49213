/*
 * Registers the access methods in two groups, users and then screens.
 */
#include "register.h"

#include "screens.h"
#include "users.h"

namespace quorvi::methods::access {

void register_methods(module::Module& m) {
    register_users(m);
    register_screens(m);
}

}  // namespace quorvi::methods::access
