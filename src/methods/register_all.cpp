#include "register_all.h"

#include "diagnostics/echo.h"

namespace quorvi::methods {

void register_all(transport::Registry& r) {
    register_echo(r);
}

}  // namespace quorvi::methods
