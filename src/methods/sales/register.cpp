#include "register.h"

#include "headers.h"
#include "items.h"
#include "payments.h"

namespace quorvi::methods::sales {

void register_methods(module::Module& m) {
    register_headers(m);
    register_items(m);
    register_payments(m);
}

}  // namespace quorvi::methods::sales
