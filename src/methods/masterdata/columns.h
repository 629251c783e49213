#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "batch_engine.h"

namespace quorvi::methods::masterdata {

// Bindings of one type for a blank-separated list of columns, for tables of many columns.
class Columns {
  public:
    Columns& add(db::BindingType type, std::string_view names) {
        std::size_t start = 0;
        while ((start = names.find_first_not_of(' ', start)) != std::string_view::npos) {
            const std::size_t end = std::min(names.find(' ', start), names.size());
            list_.push_back({std::string(names.substr(start, end - start)), type});
            start = end;
        }
        return *this;
    }
    std::vector<module::Binding> take() { return std::move(list_); }

  private:
    std::vector<module::Binding> list_;
};

}  // namespace quorvi::methods::masterdata
