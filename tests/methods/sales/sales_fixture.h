#pragma once

// A server on the test database with the sale tables and the documents before and beside a sale
// emptied, and two payment forms: "DN" paid at once, "CH" paid later.
#include <string>
#include <vector>

#include "module_fixture.h"
#include "sale_lists.h"

namespace quorvi::test {

// "T:NAME I:NAME ..." as in the terminals' lists: T text, I integer, L 64-bit, F floating
// point, D date-time.
std::vector<std::pair<std::string, char>> columns_of(const std::string& letters);
// A dataset list of `rows` with `columns`; cells a row does not name are null. `copies` datasets
// of the same rows.
std::string list_of(const std::vector<std::pair<std::string, char>>& columns,
                    const std::vector<Cells>& rows, int copies = 1);

class SalesFixture : public ServerFixture {
  protected:
    void SetUp() override;

    HttpClient& client();
    // The result text of a recording method given one dataset list.
    std::string record(const std::string& method, const std::string& list_json);
    std::string record(HttpClient& c, const std::string& method, const std::string& list_json);
    // The JSON answer of a GET call with path arguments.
    std::string get(const std::string& path);
    // A POST call with its parameters given as JSON values, in order.
    HttpResponse post(HttpClient& c, const std::string& method,
                      const std::vector<std::string>& params);
    // The result text of a POST call (or the HTTP failure).
    std::string post_text(HttpClient& c, const std::string& method,
                          const std::vector<std::string>& params);
    std::string post_text(const std::string& method, const std::vector<std::string>& params) {
        return post_text(client(), method, params);
    }
    // The one dataset a read method answers for a GET with path arguments.
    dataset::Dataset query(const std::string& path);
    // One column of every row of `ds` as text: "" for null, dates as "YYYY-MM-DD".
    static std::vector<std::string> column(const dataset::Dataset& ds, const std::string& name);

    db::Value one(const std::string& sql_text) { return sql().scalar(sql_text); }

  private:
    std::unique_ptr<HttpClient> client_;
};

}  // namespace quorvi::test
