#pragma once

// A server on the test database with the sale tables and the documents before and beside a sale
// emptied, and two payment forms: "DN" paid at once, "CH" paid later.
#include <algorithm>
#include <string>
#include <vector>

#include "method_test.h"
#include "sale_lists.h"

namespace quorvi::test {

// "T:NAME I:NAME ..." as in the terminals' lists: T text, I integer, L 64-bit, F floating
// point, D date-time.
std::vector<std::pair<std::string, char>> columns_of(const std::string& letters);
// A dataset list of `rows` with `columns`; cells a row does not name are null. `copies` datasets
// of the same rows.
std::string list_of(const std::vector<std::pair<std::string, char>>& columns,
                    const std::vector<Cells>& rows, int copies = 1);

// The texts in order: rows of a query come in no order of their own.
inline std::vector<std::string> sorted(std::vector<std::string> s) {
    std::sort(s.begin(), s.end());
    return s;
}

class SalesFixture : public MethodTest {
  protected:
    void SetUp() override;

    // The result text of a recording method given one dataset list.
    std::string record(const std::string& method, const std::string& list_json) {
        return record(client(), method, list_json);
    }
    static std::string record(HttpClient& c, const std::string& method,
                              const std::string& list_json);
};

}  // namespace quorvi::test
