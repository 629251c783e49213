#pragma once

// The column definitions of a dataset file: declared types as declared, the others inferred
// from the values, and sizes taken from the longest value where none is declared.

#include <vector>

#include "client/input_table.h"
#include "dataset/types.h"

namespace quorvi::client {

std::vector<dataset::Column> column_definitions(const InputTable& t);

}  // namespace quorvi::client
