#pragma once

// What the tests of every method domain share: the whole server on the test database, one
// client with its session, and the calls clients make (GET with path arguments, POST of a body
// or of `Tipo` and one dataset) with the readings of their answers.
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "module_fixture.h"

namespace quorvi::test {

inline constexpr const char* kTsm = "/datasnap/rest/TSM/";
inline constexpr const char* kUpdated = "Registro Atualizado";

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

class MethodTest : public ServerFixture {
  protected:
    void TearDown() override;

    // The fixture's client; it keeps its session from call to call.
    HttpClient& client();

    // A GET of `path` below the method prefix.
    HttpResponse get(const std::string& path);
    // The answer's body of that GET, whatever it is.
    std::string body(const std::string& path) { return get(path).body; }
    // The decoded datasets of that GET's answer.
    std::vector<dataset::Dataset> read(const std::string& path) { return datasets_of(get(path)); }
    // The rows of the only dataset a query answers; fails the test on any other answer.
    dataset::Dataset query(const std::string& path);
    // The one result of a GET that must succeed.
    nlohmann::json get_result(const std::string& path);

    // A POST of `body` to `method`, on `c`.
    static HttpResponse call(HttpClient& c, const std::string& method, const std::string& body);
    // A POST with its parameters given as JSON values, in order.
    static HttpResponse post(HttpClient& c, const std::string& method,
                             const std::vector<std::string>& params);
    // The result text of such a POST (or the HTTP failure).
    static std::string post_text(HttpClient& c, const std::string& method,
                                 const std::vector<std::string>& params);
    std::string post_text(const std::string& method, const std::vector<std::string>& params) {
        return post_text(client(), method, params);
    }
    // The answer's body of a POST of `Tipo` and one dataset, on `c` or the fixture's client.
    static std::string post(HttpClient& c, const std::string& method, const std::string& tipo,
                            const std::vector<ColumnDef>& columns,
                            const std::vector<std::vector<std::string>>& rows);
    std::string post(const std::string& method, const std::string& tipo,
                     const std::vector<ColumnDef>& columns,
                     const std::vector<std::vector<std::string>>& rows) {
        return post(client(), method, tipo, columns, rows);
    }
    // The result text of a batch member called with `Tipo` and one dataset; fails the test
    // unless the answer is 200, and gives the whole body when it holds no result.
    std::string write(const std::string& method, const std::string& tipo,
                      const std::vector<ColumnDef>& columns,
                      const std::vector<std::vector<std::string>>& rows);
    // The one result of a POST of `body` that must succeed.
    nlohmann::json post_result(const std::string& method, const std::string& body);
    // The result text of a write answer ("" when the answer is not one).
    static std::string result_text(const std::string& body);

    // One column of every row of `ds` as text: "" for null, dates as "YYYY-MM-DD".
    static std::vector<std::string> column(const dataset::Dataset& ds, const std::string& name);

    // The value of a one-value statement, and the same as text ("" for null).
    db::Value scalar(const std::string& statement) { return sql().scalar(statement); }
    std::string scalar_text(const std::string& statement);
    // Empties `tables`.
    void clear(const std::vector<std::string>& tables);
    // The columns of `table` as a client's dataset carries them, less `skip`: decimals as
    // `decimal`, text and mediumtext as `long_text`.
    std::vector<ColumnDef> table_columns(const std::string& table,
                                         const std::set<std::string>& skip = {},
                                         dataset::DataType decimal = dataset::DataType::Double,
                                         dataset::DataType long_text = dataset::DataType::Memo);
    // Inserts, updates and deletes the row of `c` through its batch member, checking the table
    // after each.
    void check_insert_update_delete(const BatchCase& c);

  private:
    std::unique_ptr<HttpClient> client_;
};

// A row for `columns` holding `cells` by column name, every other cell null.
std::vector<std::string> row_of(const std::vector<ColumnDef>& columns,
                                const std::map<std::string, std::string>& cells);

// The names of a dataset's columns, in order.
std::vector<std::string> column_names(const dataset::Dataset& ds);

// Column `name` of row `row` as text ("" for null; numbers as %g, dates as "YYYY-MM-DD").
std::string cell(const dataset::Dataset& ds, std::size_t row, const std::string& name);

}  // namespace quorvi::test
