#pragma once

// How the finance and cash tests talk to the server: the calls every domain makes, with
// datasets shaped like the tables they write.
#include <set>
#include <string>
#include <vector>

#include "method_test.h"

namespace quorvi::test {

class FinanceTest : public MethodTest {
  protected:
    // The columns of `table` as the finance clients' datasets carry them (decimals as
    // Currency, long texts as strings), less `skip`.
    std::vector<ColumnDef> columns_of(const std::string& table,
                                      const std::set<std::string>& skip = {}) {
        return table_columns(table, skip, dataset::DataType::Currency,
                             dataset::DataType::AnsiString);
    }
};

}  // namespace quorvi::test
