/*
 * Hands the module to register_comparison, so its reports get registered.
 */
#include "methods/reports/register.h"

#include "methods/reports/comparison.h"

namespace quorvi::methods::reports {

void register_methods(module::Module& m) {
    register_comparison(m);
}

}  // namespace quorvi::methods::reports
