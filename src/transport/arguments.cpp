/*
 * Finds a call's arguments by parameter name and reads them as concrete types. The typed readers
 * go through at, which pairs declared parameters with values by position, then ask the variant for
 * exactly one alternative. A value of another type reads as empty, just like a null, while an
 * undeclared name throws.
 */
#include "transport/arguments.h"

#include <stdexcept>

#include "transport/registry.h"

namespace quorvi::transport {

const Argument& Arguments::at(std::string_view name) const {
    if (params_ != nullptr) {
        // Stops at the shorter of the two lists, so a parameter without a value ends in the throw
        // below, not in a read past the end.
        for (std::size_t i = 0; i < params_->size() && i < values_.size(); ++i) {
            if ((*params_)[i].name == name) return values_[i];
        }
    }
    throw std::logic_error("no parameter named " + std::string(name));
}

bool Arguments::is_null(std::string_view name) const {
    return std::holds_alternative<std::monostate>(at(name));
}

std::string Arguments::text(std::string_view name) const {
    const auto& a = at(name);
    if (const auto* s = std::get_if<std::string>(&a)) return *s;
    return {};
}

std::int32_t Arguments::integer(std::string_view name) const {
    const auto& a = at(name);
    // Nothing is converted: an argument holding the int64 value 7 reads as 0 here, so the reader
    // must match the declared type.
    if (const auto* v = std::get_if<std::int32_t>(&a)) return *v;
    return 0;
}

std::int64_t Arguments::int64(std::string_view name) const {
    const auto& a = at(name);
    if (const auto* v = std::get_if<std::int64_t>(&a)) return *v;
    return 0;
}

bool Arguments::boolean(std::string_view name) const {
    const auto& a = at(name);
    if (const auto* v = std::get_if<bool>(&a)) return *v;
    return false;
}

double Arguments::real(std::string_view name) const {
    const auto& a = at(name);
    if (const auto* v = std::get_if<double>(&a)) return *v;
    return 0;
}

Currency Arguments::currency(std::string_view name) const {
    const auto& a = at(name);
    if (const auto* v = std::get_if<Currency>(&a)) return *v;
    return {};
}

DateTime Arguments::date_time(std::string_view name) const {
    const auto& a = at(name);
    if (const auto* v = std::get_if<DateTime>(&a)) return *v;
    return {};
}

const DatasetListArg* Arguments::datasets(std::string_view name) const {
    // The pointer leads into values_, so it must not outlive this object.
    return std::get_if<DatasetListArg>(&at(name));
}

}  // namespace quorvi::transport
