#include "register.h"

#include "audit_log.h"
#include "configuration.h"
#include "generic_lookups.h"

namespace quorvi::methods::system {

void register_methods(module::Module& m) {
    register_generic_lookups(m);
    register_configuration(m);
    register_audit_log(m);
}

}  // namespace quorvi::methods::system
