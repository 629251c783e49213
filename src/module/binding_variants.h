#pragma once

#include <string_view>
#include <vector>

#include "module/received_rows.h"

namespace quorvi::module {

// The columns of `base` without those named in `without`, each binding of `changes` taking the
// place of the base column of its name, or added at the end when the base has none: the
// columns of a variant of a declaration, such as a sale as another kind of device sends it.
Bindings variant_of(const Bindings& base, const std::vector<std::string_view>& without,
                    const Bindings& changes);

}  // namespace quorvi::module
