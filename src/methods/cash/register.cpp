/*
 * Registers the cash methods, those for shift movements first, then those for closing.
 */
#include "methods/cash/register.h"

#include "methods/cash/closing.h"
#include "methods/cash/movements.h"

namespace quorvi::methods::cash {

void register_methods(module::Module& m) {
    register_movements(m);
    register_closing(m);
}

}  // namespace quorvi::methods::cash
