#include "products.h"

namespace quorvi::methods::masterdata {

void register_products(module::Module&) {}

}  // namespace quorvi::methods::masterdata
