#pragma once

// The survey as an administrator reads it: one finding per line, each line starting with its
// kind, so that the report can also be searched with grep.
#include <ostream>
#include <string>

#include "schema/database_survey.h"

namespace quorvi::schema {

void print_survey(const Survey& survey, const std::string& database, std::ostream& out);

}  // namespace quorvi::schema
