#pragma once

// Dataset files turned into the JSON of one dataset list, ready for a request body.

#include <string>
#include <vector>

#include "client/input_table.h"
#include "dataset/dataset_list.h"

namespace quorvi::client {

// ListKind::Deltas sends every row as an inserted row of a change set. Throws InputError
// naming the file, row and column of a value that does not fit its column.
std::string build_dataset_list(const std::vector<InputTable>& tables, dataset::ListKind kind,
                               dataset::JsonLayout layout);

}  // namespace quorvi::client
