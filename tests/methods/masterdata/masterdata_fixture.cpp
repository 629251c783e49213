/*
 * Talks to the server over HTTP, builds the datasets a test sends and turns the cells it gets back
 * into text. table_columns derives the column definitions from the live schema, row_of lays a map
 * of cells out in that column order, and post_result sends the finished body. The client is made
 * at the first call and shared by GET and POST until TearDown drops it.
 */
#include "masterdata_fixture.h"

#include <cstdio>

namespace quorvi::test {
namespace {

constexpr const char* kTsm = "/datasnap/rest/TSM/";

// Types not listed, varchar among them, travel as AnsiString; decimal becomes Double.
dataset::DataType client_type(const std::string& sql_type) {
    using dataset::DataType;
    if (sql_type == "int" || sql_type == "bigint") return DataType::Int32;
    if (sql_type == "double" || sql_type == "decimal") return DataType::Double;
    if (sql_type == "date" || sql_type == "datetime") return DataType::DateTime;
    if (sql_type == "text" || sql_type == "mediumtext") return DataType::Memo;
    return DataType::AnsiString;
}

}  // namespace

void MasterdataTest::TearDown() {
    // The client goes first, so it does not outlive the base fixture's teardown.
    client_.reset();
    ServerFixture::TearDown();
}

void MasterdataTest::clear(const std::vector<std::string>& tables) {
    for (const auto& t : tables) sql().execute("DELETE FROM " + t);
}

HttpClient& MasterdataTest::client() {
    if (!client_) client_ = std::make_unique<HttpClient>(port_);
    return *client_;
}

HttpResponse MasterdataTest::get(const std::string& path) {
    return client().request("GET", kTsm + path);
}

nlohmann::json MasterdataTest::get_result(const std::string& path) {
    const auto r = get(path);
    EXPECT_EQ(r.status, 200u) << path << ": " << r.body;
    // A body without a result yields an empty array, and at(0) then throws, which ends the test
    // instead of handing on an empty value.
    return nlohmann::json::parse(r.body).value("result", nlohmann::json::array()).at(0);
}

nlohmann::json MasterdataTest::post_result(const std::string& method, const std::string& body) {
    const auto r = client().request("POST", kTsm + ("%22" + method + "%22/"), body);
    EXPECT_EQ(r.status, 200u) << method << ": " << r.body;
    return nlohmann::json::parse(r.body).value("result", nlohmann::json::array()).at(0);
}

std::vector<ColumnDef> MasterdataTest::table_columns(const std::string& table,
                                                     const std::set<std::string>& skip) {
    std::vector<ColumnDef> out;
    // COALESCE turns the missing length of a non-text column into 0, and the cast makes it signed,
    // which the get_if<std::int64_t> below relies on when it is dereferenced.
    const auto result = sql().fetch_all(
        "SELECT COLUMN_NAME, DATA_TYPE, CAST(COALESCE(CHARACTER_MAXIMUM_LENGTH, 0) AS SIGNED) "
        "FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = :t "
        "ORDER BY ORDINAL_POSITION",
        {{"t", table}});
    for (const auto& r : result.rows) {
        const std::string name = r[0].to_string();
        if (skip.contains(name)) continue;
        const auto type = client_type(r[1].to_string());
        const int size = type == dataset::DataType::AnsiString
                             ? static_cast<int>(*r[2].get_if<std::int64_t>())
                             : 0;
        out.push_back({name, type, size});
    }
    return out;
}

std::vector<std::string> row_of(const std::vector<ColumnDef>& columns,
                                const std::map<std::string, std::string>& cells) {
    std::vector<std::string> row;
    std::size_t used = 0;
    for (const auto& c : columns) {
        auto it = cells.find(c.name);
        // Adds 1 for each column that has a cell. With cells for CODI and a misspelt name, used
        // ends at 1 against a size of 2, and the check after the loop reports it.
        used += it != cells.end();
        // The one-character text \x01 marks a null cell, which keeps it distinct from an empty
        // string.
        row.push_back(it != cells.end() ? it->second : "\x01");
    }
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
            // %g drops trailing zeros and keeps six significant digits: 7.5 gives "7.5", 0 gives
            // "0", but 1234567 gives "1.23457e+06".
            std::snprintf(buf, sizeof buf, "%g", v.as_double());
            return buf;
        case dataset::CellKind::Date:
        case dataset::CellKind::DateTime: {
            // The time of day is dropped, so a date and a date-time of the same day give the same
            // text.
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
