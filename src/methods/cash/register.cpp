/*
 * Registers the cash domain's methods, the movements before the closing ones.
 */
#include "register.h"

#include "closing.h"
#include "movements.h"

namespace quorvi::methods::cash {

void register_methods(module::Module& m) {
    register_movements(m);
    register_closing(m);
}

}  // namespace quorvi::methods::cash
