/*
 * Sends master-data calls to the test server over HTTP and turns the replies into text and
 * datasets that tests can compare. Reads pass through get and query, writes through write, and all
 * of them share one lazily made client. scalar_text goes to the database through sql() instead, so
 * check_insert_update_delete can judge a write by the table's contents rather than by the server's
 * own answer.
 */
#include "masterdata_calls.h"

#include <algorithm>

#include "cell_text.h"

namespace quorvi::test {
namespace {

constexpr const char* kTsm = "/datasnap/rest/TSM/";

}  // namespace

HttpClient& MasterData::client() {
    if (!client_) client_ = std::make_unique<HttpClient>(port_);
    return *client_;
}

HttpResponse MasterData::get(const std::string& path) {
    return client().request("GET", kTsm + path);
}

std::string MasterData::write(const std::string& method, const std::string& tipo,
                              const std::vector<ColumnDef>& columns,
                              const std::vector<std::vector<std::string>>& rows) {
    // %22 is an encoded double quote, so the method name travels quoted, as in
    // TSM/%22GetInsDelFilial%22/.
    auto r = client().request("POST", kTsm + ("%22" + method + "%22/"),
                              tipo_and_list(tipo, dataset_list_json(columns, rows)));
    EXPECT_EQ(r.status, 200u) << r.body;
    const auto body = nlohmann::json::parse(r.body);
    // A reply without "result" comes back whole, which lets a caller search a refusal for its
    // message.
    if (!body.contains("result")) return r.body;
    return body["result"][0].get<std::string>();
}

dataset::Dataset MasterData::query(const std::string& path) {
    auto r = get(path);
    EXPECT_EQ(r.status, 200u) << path << ": " << r.body;
    // EXPECT_EQ records the failure but does not stop, so an empty dataset is returned before the
    // body is decoded.
    if (r.status != 200u) return {};
    auto ds = datasets_of(r);
    EXPECT_EQ(ds.size(), 1u) << path;
    return ds.empty() ? dataset::Dataset{} : std::move(ds.front());
}

std::vector<std::string> MasterData::column(const dataset::Dataset& ds, const std::string& name) {
    std::vector<std::string> out;
    const auto index = ds.column_index(name);
    EXPECT_TRUE(index.has_value()) << "no column " << name;
    if (!index) return out;
    for (std::size_t r = 0; r < ds.row_count(); ++r) out.push_back(cell_text(ds, r, *index));
    return out;
}

std::string MasterData::scalar_text(const std::string& statement) {
    const db::Value v = sql().scalar(statement);
    return v.is_null() ? "" : v.to_string();
}

void MasterData::check_insert_update_delete(const BatchCase& c) {
    SCOPED_TRACE(c.method);
    // Cells follow column order, so the probe's position among the columns also finds its value in
    // both rows. The probe must be one of the columns, as a miss gives an index past the end.
    const auto probe_index = std::find_if(c.columns.begin(), c.columns.end(),
                                          [&](const ColumnDef& d) { return d.name == c.probe; }) -
                             c.columns.begin();
    // Neither statement has a WHERE, so the table must be empty beforehand.
    const std::string stored = "SELECT CAST(" + c.probe + " AS CHAR) FROM " + c.table;
    const std::string count = "SELECT COUNT(*) FROM " + c.table;

    EXPECT_EQ(write(c.method, "I", c.columns, {c.inserted}), "Registro Atualizado");
    EXPECT_EQ(scalar_text(stored), c.inserted[static_cast<std::size_t>(probe_index)]);
    EXPECT_EQ(write(c.method, "A", c.columns, {c.updated}), "Registro Atualizado");
    EXPECT_EQ(scalar_text(stored), c.updated[static_cast<std::size_t>(probe_index)]);
    // A count of 1 shows that "A" changed the stored row instead of adding a second one.
    EXPECT_EQ(scalar_text(count), "1");
    EXPECT_EQ(write(c.method, "D", c.columns, {c.updated}), "Registro Atualizado");
    EXPECT_EQ(scalar_text(count), "0");
}

}  // namespace quorvi::test
