#pragma once

// A cell of a decoded dataset as the tests compare it: text as is, numbers as their decimal
// text, dates as YYYY-MM-DD, "" for null.
#include <cstddef>
#include <string>

#include "dataset/dataset.h"

namespace quorvi::test {

std::string cell_text(const dataset::Dataset& ds, std::size_t row, std::size_t col);

}  // namespace quorvi::test
