#include "module/binding_variants.h"

#include <algorithm>

namespace quorvi::module {

Bindings variant_of(const Bindings& base, const std::vector<std::string_view>& without,
                    const Bindings& changes) {
    Bindings out;
    for (const auto& b : base) {
        if (std::ranges::any_of(without,
                                [&](std::string_view w) { return same_column(w, b.column); }))
            continue;
        const auto change = std::ranges::find_if(
            changes, [&](const Binding& c) { return same_column(c.column, b.column); });
        out.push_back(change != changes.end() ? *change : b);
    }
    for (const auto& c : changes) {
        if (std::ranges::none_of(out,
                                 [&](const Binding& b) { return same_column(b.column, c.column); }))
            out.push_back(c);
    }
    return out;
}

}  // namespace quorvi::module
