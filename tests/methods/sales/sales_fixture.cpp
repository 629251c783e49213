/*
 * Prepares the database for the sale tests and turns short column and row descriptions into the
 * dataset lists they send. SetUp leaves each test with empty tables, no leftover test triggers,
 * two payment forms and one customer. A list is built in two steps: columns_of reads the lettered
 * column text, and list_of matches rows to those columns by name. record then posts a list and
 * reduces the reply to one text that a test can compare.
 */
#include "sales_fixture.h"

#include <sstream>

namespace quorvi::test {

// "T:NOME" becomes the pair NOME and 'T': the letter is character 0 and the name starts at
// character 2. A word shorter than two characters makes substr throw std::out_of_range.
std::vector<std::pair<std::string, char>> columns_of(const std::string& letters) {
    std::vector<std::pair<std::string, char>> out;
    std::istringstream in(letters);
    std::string word;
    while (in >> word) out.emplace_back(word.substr(2), word[0]);
    return out;
}

std::string list_of(const std::vector<std::pair<std::string, char>>& columns,
                    const std::vector<Cells>& rows, int copies) {
    std::vector<ColumnDef> defs;
    for (const auto& [name, kind] : columns) {
        // Any letter other than T, I, L or F ends up as a date-time, so a mistyped letter raises
        // no error here.
        const auto type = kind == 'T'   ? dataset::DataType::AnsiString
                          : kind == 'I' ? dataset::DataType::Int32
                          : kind == 'L' ? dataset::DataType::Int64
                          : kind == 'F' ? dataset::DataType::Double
                                        : dataset::DataType::DateTime;
        defs.push_back({name, type, kind == 'T' ? 100 : 0});
    }
    std::vector<std::vector<std::string>> cells;
    for (const auto& row : rows) {
        auto& out = cells.emplace_back();
        for (const auto& [name, kind] : columns) {
            const auto it = row.find(name);
            // An empty text is a real value, so a missing text cell is marked with "\x01" instead;
            // for the other kinds an empty cell is enough to mean null.
            std::string v = it == row.end() ? (kind == 'T' ? "\x01" : "") : it->second;
            // A bare date such as "2026-12-15" has 10 characters and gets midnight added; a value
            // that already has a time is longer and passes unchanged.
            if (kind == 'D' && v.size() == 10) v += " 00:00:00";
            out.push_back(v);
        }
    }
    return dataset_list_json(defs, cells, dataset::JsonLayout::Berlin, copies);
}

void SalesFixture::SetUp() {
    MethodTest::SetUp();
    for (const char* t : {"venda",
                          "vendasprod",
                          "vendasparc",
                          "receber",
                          "estoque",
                          "controlados",
                          "cliente",
                          "prazo",
                          "vendasprod_temp",
                          "receberdetal",
                          "cheque",
                          "dav_cabecalho",
                          "dav_detalhe",
                          "ecf_pre_venda_cabecalho",
                          "ecf_pre_venda_detalhe",
                          "os_cabecalho",
                          "os_detalhe",
                          "conseguinacao",
                          "consig_itens",
                          "produto",
                          "tipnf",
                          "vendedor",
                          "filial",
                          "cartao",
                          "supsang",
                          "pagardetal",
                          "prescritor",
                          "laboratorios",
                          "usu",
                          "entrada",
                          "entrprod"})
        sql().execute(std::string("DELETE FROM ") + t);
    // Triggers outlive the rows deleted above, so one left by a test that stopped early would
    // still act on the next test.
    sql().execute("DROP TRIGGER IF EXISTS test_refuse_stock");
    sql().execute("DROP TRIGGER IF EXISTS test_refuse_receivable");
    for (const char* t : {"test_refuse_return", "test_refuse_dav_item", "test_refuse_consig_item"})
        sql().execute(std::string("DROP TRIGGER IF EXISTS ") + t);
    sql().execute(
        "INSERT INTO prazo (CODI, SIGLA, DESCRICAO, TPVENC) VALUES (1, 'DN', 'DINHEIRO', 'V'), "
        "(2, 'CH', 'CHEQUE', 'P')");
    sql().execute("INSERT INTO cliente (CODICLI, TIPO, NOME) VALUES (7, 'Física', 'MARIA')");
}

std::string SalesFixture::record(HttpClient& c, const std::string& method,
                                 const std::string& list_json) {
    auto r = call(c, method, list_body(list_json));
    // A failed call becomes a text too, so the caller's comparison fails and shows the status and
    // body, with no attempt to parse an error page as JSON.
    if (r.status != 200) return "HTTP " + std::to_string(r.status) + ": " + r.body;
    return nlohmann::json::parse(r.body)["result"][0].get<std::string>();
}

}  // namespace quorvi::test
