#pragma once

// A decoded dataset written back out, and the usual one-call forms of reading and writing.

#include <string>

#include "dataset/dataset.h"
#include "dataset/stream_writer.h"

namespace quorvi::dataset {

// Writes every row of `ds` (states, ids and versions) into a writer made for its columns.
void write_rows(const Dataset& ds, StreamWriter& w);

// `ds` as a version-11 stream, appended to `out`: the table name and journal save point
// are kept, and a journal item is written for each changed row when `ds` had a journal.
void encode_dataset(const Dataset& ds, std::string& out, StreamEncoding encoding);

}  // namespace quorvi::dataset
