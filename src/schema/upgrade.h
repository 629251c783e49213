#pragma once

// The additions that bring an older database to what the server needs, safe to apply to a
// database in use: nothing is dropped, narrowed or rewritten, and a second run finds nothing
// left to do.
#include <ostream>
#include <string>
#include <vector>

#include "schema/database_survey.h"

namespace quorvi::schema {

struct UpgradeStep {
    std::string purpose;
    std::string sql;
};

// In this order: missing tables, missing columns, wider columns, indexes, then the primary and
// unique keys that no duplicate row or other conflict blocks. Blocked keys get no step.
std::vector<UpgradeStep> plan_upgrade(const Survey& survey);

// Prints each step before it runs; stops at the first that fails and rethrows its error.
void apply_upgrade(db::Connection& conn, const std::vector<UpgradeStep>& steps, std::ostream& out);

void print_steps(const std::vector<UpgradeStep>& steps, std::ostream& out);

}  // namespace quorvi::schema
