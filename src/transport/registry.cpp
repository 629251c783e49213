/*
 * Keeps the method declarations in an ordered map and answers lookups from it. The map has no
 * lock, so adding must be over before several threads look methods up.
 */
#include "transport/registry.h"

#include <stdexcept>

namespace quorvi::transport {

std::string_view to_string(MethodKind k) {
    switch (k) {
        case MethodKind::Read:
            return "read";
        case MethodKind::ReadWorkTable:
            return "read with work table";
        case MethodKind::Write:
            return "write";
        case MethodKind::Unstated:
            break;
    }
    return "unstated";
}

void Registry::add(MethodSpec decl) {
    // Copied first: decl is moved from below, and the error still needs the name.
    std::string name = decl.name;
    for (std::size_t i = 0; i < decl.params.size(); ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            if (decl.params[i].name == decl.params[j].name)
                throw std::logic_error(name + " declares parameter " + decl.params[i].name +
                                       " twice");
        }
    }
    if (!methods_.emplace(name, std::move(decl)).second)
        throw std::logic_error("method " + name + " is declared twice");
}

// The pointer stays good while the registry lives, since map nodes do not move and nothing here
// erases one.
const MethodSpec* Registry::find(std::string_view name) const {
    auto it = methods_.find(name);
    return it == methods_.end() ? nullptr : &it->second;
}

// Sorted by name, as the map iterates.
std::vector<std::string> Registry::names() const {
    std::vector<std::string> out;
    out.reserve(methods_.size());
    for (const auto& [name, decl] : methods_) out.push_back(name);
    return out;
}

}  // namespace quorvi::transport
