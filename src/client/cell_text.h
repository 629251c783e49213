#pragma once

// One cell of a received dataset as text, and as JSON. Dates and times follow value_text.h;
// binary values are Base64 and GUIDs "{8-4-4-4-12}".

#include <string>

#include "dataset/dataset.h"

namespace quorvi::client {

// The cell must not be null.
std::string cell_text(const dataset::Column& c, const dataset::Value& v);

// null, true/false, a number, or a JSON string.
void append_cell_json(std::string& out, const dataset::Column& c, const dataset::Value& v);

}  // namespace quorvi::client
