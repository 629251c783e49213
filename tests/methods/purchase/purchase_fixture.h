#pragma once

// A server on the shared test database with the purchasing and stock tables emptied, and the
// calls clients make: GET with path arguments, POST of Tipo and one dataset.
#include <memory>
#include <string>
#include <vector>

#include "module_fixture.h"

namespace quorvi::test {

class PurchaseFixture : public ServerFixture {
  protected:
    void SetUp() override;

    // The body of a GET of `path` below the method prefix.
    std::string get(const std::string& path);
    // The decoded datasets of a GET answer.
    std::vector<dataset::Dataset> read(const std::string& path);
    // The body of a POST of `Tipo` and one dataset, on `client` or the fixture's own.
    std::string post(const std::string& method, const std::string& tipo,
                     const std::vector<ColumnDef>& columns,
                     const std::vector<std::vector<std::string>>& rows);
    static std::string post(HttpClient& client, const std::string& method, const std::string& tipo,
                            const std::vector<ColumnDef>& columns,
                            const std::vector<std::vector<std::string>>& rows);
    // The result text of a write answer ("" when the answer is not one).
    static std::string result_text(const std::string& body);
    // The first value of a statement, as text ("" for null).
    std::string text(const std::string& q);
    HttpClient& client();

  private:
    std::unique_ptr<HttpClient> client_;
};

inline constexpr const char* kTsm = "/datasnap/rest/TSM/";
inline constexpr const char* kUpdated = "Registro Atualizado";

}  // namespace quorvi::test
