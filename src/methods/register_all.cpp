#include "register_all.h"

#include "diagnostics/echo.h"
#include "register_module.h"

namespace quorvi::methods {

void register_all(module::Module& m) {
    register_echo(m.registry());
    module::register_module_methods(m);
}

}  // namespace quorvi::methods
