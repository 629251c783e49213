#include "classification.h"

namespace quorvi::methods::masterdata {

void register_classification(module::Module&) {}

}  // namespace quorvi::methods::masterdata
