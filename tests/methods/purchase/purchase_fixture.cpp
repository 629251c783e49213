/*
 * Gives purchase tests a server with emptied tables and shortens their HTTP calls. SetUp runs the
 * base fixture and then clears the tables, so a test starts from the rows it inserts itself. The
 * request helpers share one client made on first use, unless a test passes its own to post, and
 * result_text and text turn answers and statements into strings that compare directly.
 */
#include "purchase_fixture.h"

#include <nlohmann/json.hpp>

namespace quorvi::test {

void PurchaseFixture::SetUp() {
    ServerFixture::SetUp();
    // A table that a purchase test writes to belongs in this list, or its rows stay for the next
    // test.
    for (const char* t :
         {"entrada",   "entrprod",       "parcentrada", "pedprod",  "estoque",    "controlados",
          "fornprd",   "produto",        "tipnf",       "contdata", "pagar",      "pagardetal",
          "prazo",     "kvtppc",         "kvtppv",      "kvttab",   "kvtecp",     "cotaitens",
          "cotapreco", "cliente",        "fornecedor",  "venda",    "vendasprod", "receber",
          "inventar",  "ajuste_estoque", "vendedor",    "filial",   "usu"})
        sql().execute(std::string("DELETE FROM ") + t);
}

std::string PurchaseFixture::get(const std::string& path) {
    return client().request("GET", kTsm + path).body;
}

std::vector<dataset::Dataset> PurchaseFixture::read(const std::string& path) {
    return datasets_of(client().request("GET", kTsm + path));
}

std::string PurchaseFixture::post(const std::string& method, const std::string& tipo,
                                  const std::vector<ColumnDef>& columns,
                                  const std::vector<std::vector<std::string>>& rows) {
    return post(client(), method, tipo, columns, rows);
}

std::string PurchaseFixture::post(HttpClient& client, const std::string& method,
                                  const std::string& tipo, const std::vector<ColumnDef>& columns,
                                  const std::vector<std::vector<std::string>>& rows) {
    // %22 is an encoded double quote, so the method name travels quoted in the path.
    return client
        .request("POST", kTsm + ("%22" + method + "%22/"),
                 tipo_and_list(tipo, dataset_list_json(columns, rows)))
        .body;
}

std::string PurchaseFixture::result_text(const std::string& body) {
    // With false, malformed JSON gives a discarded value instead of an exception; that is no
    // object, so the answer becomes "".
    const auto j = nlohmann::json::parse(body, nullptr, false);
    if (!j.is_object() || !j.contains("result") || !j["result"].is_array() || j["result"].empty() ||
        !j["result"][0].is_string())
        return "";
    return j["result"][0].get<std::string>();
}

std::string PurchaseFixture::text(const std::string& q) {
    const db::Value v = sql().scalar(q);
    return v.is_null() ? "" : v.to_string();
}

HttpClient& PurchaseFixture::client() {
    if (!client_) client_ = std::make_unique<HttpClient>(port_);
    return *client_;
}

}  // namespace quorvi::test
