#include "methods/system/register.h"

#include "methods/system/audit_log.h"
#include "methods/system/configuration.h"
#include "methods/system/generic_lookups.h"

namespace quorvi::methods::system {

void register_methods(module::Module& m) {
    register_generic_lookups(m);
    register_configuration(m);
    register_audit_log(m);
}

}  // namespace quorvi::methods::system
