#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "transport/values.h"

namespace quorvi::transport {

struct Param;

// A call's arguments in declaration order, readable by parameter name. A null argument reads
// as the type's empty value (""/0/false/the zero date), as the methods expect.
class Arguments {
  public:
    Arguments() = default;
    Arguments(const std::vector<Param>* params, std::vector<Argument> values)
        : params_(params), values_(std::move(values)) {}

    const Argument& at(std::string_view name) const;
    bool is_null(std::string_view name) const;

    std::string text(std::string_view name) const;
    std::int32_t integer(std::string_view name) const;
    std::int64_t int64(std::string_view name) const;
    bool boolean(std::string_view name) const;
    double real(std::string_view name) const;
    Currency currency(std::string_view name) const;
    DateTime date_time(std::string_view name) const;
    // Null when the argument was null or absent.
    const DatasetListArg* datasets(std::string_view name) const;

    std::size_t size() const { return values_.size(); }
    // The parameters the values were received for, in order (null for no declaration).
    const std::vector<Param>* params() const { return params_; }
    const std::vector<Argument>& values() const { return values_; }

  private:
    const std::vector<Param>* params_ = nullptr;
    std::vector<Argument> values_;
};

}  // namespace quorvi::transport
