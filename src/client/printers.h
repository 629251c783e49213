#pragma once

// Printing a call's result: scalars as they are, dataset lists one dataset at a time with
// its name, its column names and types, and its rows.

#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "client/options.h"
#include "dataset/dataset.h"

namespace quorvi::client {

struct NamedDataset {
    std::string name;
    dataset::Dataset data;
};

// Every element of the answer's "result" array. Throws AnswerError for a dataset list that
// cannot be decoded.
void print_result(const nlohmann::ordered_json& result, OutputFormat format, char separator,
                  std::ostream& out);

// Rows aligned in columns: text to the left, numbers to the right.
void print_table(const std::vector<NamedDataset>& sets, std::ostream& out);
// "# name", a header of NAME:Type, then the rows; a blank line between datasets. An empty
// text is written "" and a null as nothing, as the dataset files read them.
void print_csv(const std::vector<NamedDataset>& sets, char separator, std::ostream& out);
// An array of {"name","columns":[{"name","type"}],"rows":[[...]]}, which @file.json reads.
void print_json(const std::vector<NamedDataset>& sets, std::ostream& out);

}  // namespace quorvi::client
