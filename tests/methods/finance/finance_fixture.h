#pragma once

// How the finance and cash tests talk to the server: the master-data calls, plus datasets
// shaped like the tables they write and the one-line results they check.
#include <map>
#include <set>
#include <string>
#include <vector>

#include "masterdata_calls.h"
#include "masterdata_fixture.h"

namespace quorvi::test {

class FinanceTest : public MasterData {
  protected:
    // Empties `tables`.
    void clear(const std::vector<std::string>& tables);
    // The columns of `table` as a client's dataset carries them (decimals as Currency), less
    // `skip`.
    std::vector<ColumnDef> columns_of(const std::string& table,
                                      const std::set<std::string>& skip = {});
    // The answer of a GET, whatever it is.
    std::string body(const std::string& path) { return get(path).body; }
    // A row of `table`'s columns (see columns_of) with `cells`, the rest null.
    std::vector<std::string> row(const std::vector<ColumnDef>& columns,
                                 const std::map<std::string, std::string>& cells) {
        return row_of(columns, cells);
    }
};

}  // namespace quorvi::test
