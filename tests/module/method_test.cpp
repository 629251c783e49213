/*
 * Calls the server's methods over HTTP and turns the answers into text, JSON or datasets that
 * tests can compare. GET helpers build on get() and POST helpers on call(), both of which put the
 * path below kTsm. Other helpers read the database directly through sql(), so a test can check
 * what a call really stored, and check_insert_update_delete joins both sides. A wrong status is
 * mostly recorded with EXPECT, so a helper goes on and still returns something or throws while
 * reading the body.
 */
#include "method_test.h"

#include <algorithm>
#include <cstdio>

#include "cell_text.h"

namespace quorvi::test {

// The client goes first, while the server is still up. Left to the destructor, it would outlive
// the server that the base class tears down here.
void MethodTest::TearDown() {
    client_.reset();
    ServerFixture::TearDown();
}

// Built at the first call, so port_ is read then and not when the fixture is constructed. Later
// calls get the same object, which keeps the session.
HttpClient& MethodTest::client() {
    if (!client_) client_ = std::make_unique<HttpClient>(port_);
    return *client_;
}

HttpResponse MethodTest::get(const std::string& path) {
    return client().request("GET", kTsm + path);
}

dataset::Dataset MethodTest::query(const std::string& path) {
    auto r = get(path);
    EXPECT_EQ(r.status, 200u) << path << ": " << r.body;
    // A failed call is not decoded; the caller gets an empty dataset and the test has already
    // failed.
    if (r.status != 200u) return {};
    auto ds = datasets_of(r);
    EXPECT_EQ(ds.size(), 1u) << path << ": " << r.body.substr(0, 300);
    return ds.empty() ? dataset::Dataset{} : std::move(ds.front());
}

nlohmann::json MethodTest::get_result(const std::string& path) {
    const auto r = get(path);
    EXPECT_EQ(r.status, 200u) << path << ": " << r.body;
    // A body that is not JSON makes parse() throw, and a missing or empty `result` makes at(0)
    // throw, so the test fails here and no made-up value is returned.
    return nlohmann::json::parse(r.body).value("result", nlohmann::json::array()).at(0);
}

HttpResponse MethodTest::call(HttpClient& c, const std::string& method, const std::string& body) {
    // %22 is an encoded double quote, so method X is called as `%22X%22/`. The inner parentheses
    // build a std::string first; without them two character pointers would be added, which does
    // not compile.
    return c.request("POST", kTsm + ("%22" + method + "%22/"), body);
}

HttpResponse MethodTest::post(HttpClient& c, const std::string& method,
                              const std::vector<std::string>& params) {
    std::string body = R"({"_parameters":[)";
    // Parameters are pasted in as they are, so a text must arrive with its JSON quotes and
    // escapes: `"I"` and `5` give `{"_parameters":["I",5]}`.
    for (std::size_t i = 0; i < params.size(); ++i) body += (i ? "," : "") + params[i];
    return call(c, method, body + "]}");
}

std::string MethodTest::post_text(HttpClient& c, const std::string& method,
                                  const std::vector<std::string>& params) {
    auto r = post(c, method, params);
    if (r.status != 200) return "HTTP " + std::to_string(r.status) + ": " + r.body;
    // On a JSON object that is not const, operator[] creates what is missing, so an answer without
    // `result` comes back as the text "null" and does not throw.
    const auto answer = nlohmann::json::parse(r.body)["result"][0];
    return answer.is_string() ? answer.get<std::string>() : answer.dump();
}

// Gives back the body without checking the status, so it also suits calls that are expected to
// fail.
std::string MethodTest::post(HttpClient& c, const std::string& method, const std::string& tipo,
                             const std::vector<ColumnDef>& columns,
                             const std::vector<std::vector<std::string>>& rows) {
    return call(c, method, tipo_and_list(tipo, dataset_list_json(columns, rows))).body;
}

std::string MethodTest::write(const std::string& method, const std::string& tipo,
                              const std::vector<ColumnDef>& columns,
                              const std::vector<std::vector<std::string>>& rows) {
    auto r = call(client(), method, tipo_and_list(tipo, dataset_list_json(columns, rows)));
    EXPECT_EQ(r.status, 200u) << r.body;
    const auto body = nlohmann::json::parse(r.body);
    // An answer of 200 can lack a result. Returning the whole body then makes the caller's
    // comparison fail with the server's own text in view.
    if (!body.contains("result")) return r.body;
    return body["result"][0].get<std::string>();
}

nlohmann::json MethodTest::post_result(const std::string& method, const std::string& body) {
    const auto r = call(client(), method, body);
    EXPECT_EQ(r.status, 200u) << method << ": " << r.body;
    return nlohmann::json::parse(r.body).value("result", nlohmann::json::array()).at(0);
}

std::string MethodTest::result_text(const std::string& body) {
    // With exceptions turned off, invalid JSON gives a discarded value, for which is_object() is
    // false. The order of the tests below matters: operator[] on a const object needs the key to
    // exist, so contains() comes first.
    const auto j = nlohmann::json::parse(body, nullptr, false);
    if (!j.is_object() || !j.contains("result") || !j["result"].is_array() || j["result"].empty() ||
        !j["result"][0].is_string())
        return "";
    return j["result"][0].get<std::string>();
}

std::vector<std::string> MethodTest::column(const dataset::Dataset& ds, const std::string& name) {
    std::vector<std::string> out;
    const auto index = ds.column_index(name);
    EXPECT_TRUE(index.has_value()) << "no column " << name;
    if (!index) return out;
    for (std::size_t r = 0; r < ds.row_count(); ++r) out.push_back(cell_text(ds, r, *index));
    return out;
}

// Null and an empty string both come out as "", so a test that must tell them apart needs
// scalar().
std::string MethodTest::scalar_text(const std::string& statement) {
    const db::Value v = scalar(statement);
    return v.is_null() ? "" : v.to_string();
}

// Table names are joined into the statement because a parameter cannot stand for an identifier.
// Tables are emptied in the order given, which matters where foreign keys link them.
void MethodTest::clear(const std::vector<std::string>& tables) {
    for (const auto& t : tables) sql().execute("DELETE FROM " + t);
}

std::vector<ColumnDef> MethodTest::table_columns(const std::string& table,
                                                 const std::set<std::string>& skip,
                                                 dataset::DataType decimal,
                                                 dataset::DataType long_text) {
    using dataset::DataType;
    std::vector<ColumnDef> out;
    const auto result = sql().fetch_all(
        "SELECT COLUMN_NAME, DATA_TYPE, CAST(COALESCE(CHARACTER_MAXIMUM_LENGTH, 0) AS SIGNED) "
        "FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = :t "
        "ORDER BY ORDINAL_POSITION",
        {{"t", table}});
    for (const auto& r : result.rows) {
        const std::string name = r[0].to_string();
        if (skip.contains(name)) continue;
        const std::string type = r[1].to_string();
        // The default for every type not named below, such as varchar and char.
        DataType t = DataType::AnsiString;
        if (type == "int" || type == "bigint") t = DataType::Int32;
        if (type == "double") t = DataType::Double;
        if (type == "decimal") t = decimal;
        if (type == "date" || type == "datetime") t = DataType::DateTime;
        if (type == "text" || type == "mediumtext") t = long_text;
        // Only AnsiString columns carry a length: varchar(60) gives 60, while int gives 0. A text
        // column gives 0 as a Memo, but its full maximum length if the caller passes AnsiString as
        // `long_text`.
        const int size = t == DataType::AnsiString ? static_cast<int>(r[2].int64_or(0)) : 0;
        out.push_back({name, t, size});
    }
    return out;
}

// The table must be empty at the start, since the counts expected are 1 after the update and 0
// after the delete, and `stored` has no WHERE. The probe's cells must be written as CAST AS CHAR
// prints them: 5 in a DECIMAL(10,2) column reads back as "5.00".
void MethodTest::check_insert_update_delete(const BatchCase& c) {
    SCOPED_TRACE(c.method);
    // Gives the probe's position in the row. The probe must be one of the columns, because
    // otherwise the index would lie past the end of the cells.
    const auto probe_index = std::find_if(c.columns.begin(), c.columns.end(),
                                          [&](const ColumnDef& d) { return d.name == c.probe; }) -
                             c.columns.begin();
    const std::string stored = "SELECT CAST(" + c.probe + " AS CHAR) FROM " + c.table;
    const std::string count = "SELECT COUNT(*) FROM " + c.table;

    EXPECT_EQ(write(c.method, "I", c.columns, {c.inserted}), "Registro Atualizado");
    EXPECT_EQ(scalar_text(stored), c.inserted[static_cast<std::size_t>(probe_index)]);
    EXPECT_EQ(write(c.method, "A", c.columns, {c.updated}), "Registro Atualizado");
    EXPECT_EQ(scalar_text(stored), c.updated[static_cast<std::size_t>(probe_index)]);
    EXPECT_EQ(scalar_text(count), "1");
    EXPECT_EQ(write(c.method, "D", c.columns, {c.updated}), "Registro Atualizado");
    EXPECT_EQ(scalar_text(count), "0");
}

std::vector<std::string> row_of(const std::vector<ColumnDef>& columns,
                                const std::map<std::string, std::string>& cells) {
    std::vector<std::string> row;
    std::size_t used = 0;
    for (const auto& c : columns) {
        auto it = cells.find(c.name);
        used += it != cells.end();
        // "\x01" marks a null cell, which keeps it apart from an empty text.
        row.push_back(it != cells.end() ? it->second : "\x01");
    }
    // Catches a misspelt name, which would otherwise just leave its column null: three cells of
    // which two match a column give 2 against 3.
    EXPECT_EQ(used, cells.size()) << "a cell names no column";
    return row;
}

std::vector<std::string> column_names(const dataset::Dataset& ds) {
    std::vector<std::string> names;
    for (const auto& c : ds.columns) names.push_back(c.name);
    return names;
}

std::string cell(const dataset::Dataset& ds, std::size_t row, const std::string& name) {
    const auto index = ds.column_index(name);
    if (!index) {
        ADD_FAILURE() << "no column " << name;
        return {};
    }
    const auto v = ds.row(row).original()[*index];
    char buf[40];
    switch (v.kind()) {
        case dataset::CellKind::Null:
            return {};
        case dataset::CellKind::Text:
            return std::string(v.text());
        case dataset::CellKind::Int:
            return std::to_string(v.as_int64());
        case dataset::CellKind::Double:
            // %g keeps six significant digits and drops trailing zeros: 2.50 becomes "2.5" and
            // 1234567 becomes "1.23457e+06".
            std::snprintf(buf, sizeof buf, "%g", v.as_double());
            return buf;
        case dataset::CellKind::Date:
        case dataset::CellKind::DateTime: {
            // The time of day is dropped, so 14:30 on 5 March 2024 reads "2024-03-05", the same as
            // the plain date.
            const auto d = v.kind() == dataset::CellKind::Date ? v.date() : v.date_time().date;
            std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", d.year, d.month, d.day);
            return buf;
        }
        case dataset::CellKind::Bytes:
            return std::string(v.bytes());
        default:
            return v.decimal_text();
    }
}

}  // namespace quorvi::test
