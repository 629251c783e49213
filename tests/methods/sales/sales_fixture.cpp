#include "sales_fixture.h"

namespace quorvi::test {

void SalesFixture::SetUp() {
    ServerFixture::SetUp();
    for (const char* t : {"venda", "vendasprod", "vendasparc", "receber", "estoque", "controlados",
                          "cliente", "prazo", "vendasprod_temp"})
        sql().execute(std::string("DELETE FROM ") + t);
    sql().execute("DROP TRIGGER IF EXISTS test_refuse_stock");
    sql().execute("DROP TRIGGER IF EXISTS test_refuse_receivable");
    sql().execute(
        "INSERT INTO prazo (CODI, SIGLA, DESCRICAO, TPVENC) VALUES (1, 'DN', 'DINHEIRO', 'V'), "
        "(2, 'CH', 'CHEQUE', 'P')");
    sql().execute("INSERT INTO cliente (CODICLI, TIPO, NOME) VALUES (7, 'Física', 'MARIA')");
}

HttpClient& SalesFixture::client() {
    if (!client_) client_ = std::make_unique<HttpClient>(port_);
    return *client_;
}

std::string SalesFixture::record(const std::string& method, const std::string& list_json) {
    return record(client(), method, list_json);
}

std::string SalesFixture::record(HttpClient& c, const std::string& method,
                                 const std::string& list_json) {
    auto r = c.request("POST", "/datasnap/rest/TSM/%22" + method + "%22/", list_body(list_json));
    if (r.status != 200) return "HTTP " + std::to_string(r.status) + ": " + r.body;
    return nlohmann::json::parse(r.body)["result"][0].get<std::string>();
}

std::string SalesFixture::get(const std::string& path) {
    return client().request("GET", "/datasnap/rest/TSM/" + path).body;
}

}  // namespace quorvi::test
