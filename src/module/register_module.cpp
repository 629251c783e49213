/*
 * Registers the module's own groups of methods on one Module, in a fixed order.
 */
#include "register_module.h"

#include "audit_log.h"
#include "configuration.h"
#include "generic_lookups.h"

namespace quorvi::module {

void register_module_methods(Module& m) {
    register_generic_lookups(m);
    register_configuration(m);
    register_audit_log(m);
}

}  // namespace quorvi::module
