#pragma once

// A server on the test database with the sale tables emptied and two payment forms: "DN" paid
// at once, "CH" paid later.
#include <string>

#include "module_fixture.h"
#include "sale_lists.h"

namespace quorvi::test {

class SalesFixture : public ServerFixture {
  protected:
    void SetUp() override;

    HttpClient& client();
    // The result text of a recording method given one dataset list.
    std::string record(const std::string& method, const std::string& list_json);
    std::string record(HttpClient& c, const std::string& method, const std::string& list_json);
    // The JSON answer of a GET call with path arguments.
    std::string get(const std::string& path);

    db::Value one(const std::string& sql_text) { return sql().scalar(sql_text); }

  private:
    std::unique_ptr<HttpClient> client_;
};

}  // namespace quorvi::test
