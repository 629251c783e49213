#include "register.h"

#include "prices.h"
#include "quotations.h"

namespace quorvi::methods::purchase {

void register_methods(module::Module& m) {
    register_prices(m);
    register_quotations(m);
}

}  // namespace quorvi::methods::purchase
