#pragma once

// How the master-data tests talk to the server: calls by GET and POST, and datasets shaped
// like the tables clients maintain.
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "module_fixture.h"

namespace quorvi::test {

class MasterdataTest : public ServerFixture {
  protected:
    void TearDown() override;

    // Empties the tables a test writes.
    void clear(const std::vector<std::string>& tables);

    HttpClient& client();
    HttpResponse get(const std::string& path);
    // The one result of a call that must succeed.
    nlohmann::json get_result(const std::string& path);
    nlohmann::json post_result(const std::string& method, const std::string& body);

    // The columns of `table` as a client's dataset carries them, less `skip`.
    std::vector<ColumnDef> table_columns(const std::string& table,
                                         const std::set<std::string>& skip = {});

    // The scalar of a test query.
    db::Value scalar(const std::string& query) { return sql().scalar(query); }

  private:
    std::unique_ptr<HttpClient> client_;
};

// A row for `columns` holding `cells` by column name, every other cell null.
std::vector<std::string> row_of(const std::vector<ColumnDef>& columns,
                                const std::map<std::string, std::string>& cells);

// The names of a dataset's columns, in order.
std::vector<std::string> column_names(const dataset::Dataset& ds);

// Column `name` of row `row` as text ("" for null).
std::string cell(const dataset::Dataset& ds, std::size_t row, const std::string& name);

}  // namespace quorvi::test
