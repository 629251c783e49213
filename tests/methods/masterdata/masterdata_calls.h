#pragma once

// Calls of master-data methods the way clients make them, and the checks the tests of this
// domain share: a batch member's insert, update and delete of one row, and the keys a query
// answers.
#include <string>
#include <vector>

#include "module_fixture.h"

namespace quorvi::test {

// A batch member writing one row of a table: "I" stores `inserted`, "A" stores `updated` (the
// same key) and "D" removes it. `probe` is a column whose stored text tells the two apart.
struct BatchCase {
    std::string method;
    std::string table;
    std::vector<ColumnDef> columns;
    std::vector<std::string> inserted;
    std::vector<std::string> updated;
    std::string probe;
};

class MasterData : public ServerFixture {
  protected:
    HttpResponse get(const std::string& path);
    // The result text of a batch member called with `Tipo` and one dataset.
    std::string write(const std::string& method, const std::string& tipo,
                      const std::vector<ColumnDef>& columns,
                      const std::vector<std::vector<std::string>>& rows);
    // The rows of the only dataset a query answers; fails the test on any other answer.
    dataset::Dataset query(const std::string& path);
    // One column of every row of `ds` as text.
    static std::vector<std::string> column(const dataset::Dataset& ds, const std::string& name);
    // The value of a one-value statement as text ("" for null).
    std::string scalar_text(const std::string& statement);
    HttpClient& client();
    // Inserts, updates and deletes the row of `c`, checking the table after each.
    void check_insert_update_delete(const BatchCase& c);

  private:
    std::unique_ptr<HttpClient> client_;
};

}  // namespace quorvi::test
