#include "query_result.h"

#include "dataset/dataset_list.h"
#include "dataset/mysql_columns.h"
#include "wire_values.h"

namespace quorvi::module {
namespace {

dataset::JsonLayout json_layout(transport::DatasetLayout l) {
    switch (l) {
        case transport::DatasetLayout::Berlin:
            return dataset::JsonLayout::Berlin;
        case transport::DatasetLayout::Modern:
            return dataset::JsonLayout::Modern;
        case transport::DatasetLayout::Plain:
            return dataset::JsonLayout::Plain;
    }
    return dataset::JsonLayout::Berlin;
}

void stream_query(db::Connection& conn, const Query& q, dataset::DatasetListWriter& list) {
    db::Cursor cursor = conn.query(q.sql, q.params);
    if (cursor.columns().empty()) {
        throw db::Error("The statement of " + q.name + " returned no rows set");
    }
    std::vector<dataset::MysqlField> fields;
    fields.reserve(cursor.columns().size());
    for (const auto& c : cursor.columns()) fields.push_back(mysql_field(c));
    auto columns = dataset::map_mysql_columns(
        fields, dataset::TextMode::from_character_set(conn.settings().character_set));
    dataset::StreamWriter& w = list.begin_dataset(q.name, columns);
    const auto& cols = w.columns();
    while (cursor.next()) {
        w.row();
        for (std::size_t i = 0; i < cols.size(); ++i) write_cell(w, cols[i], cursor.row(), i);
        w.end_row();
    }
    list.end_dataset();
}

}  // namespace

QueryBuilder& QueryBuilder::sql(std::string_view line) {
    if (!q_.sql.empty()) q_.sql += '\n';
    q_.sql += line;
    return *this;
}

QueryBuilder& QueryBuilder::sql(std::string_view line, std::string_view param, db::Value value) {
    sql(line);
    return bind(param, std::move(value));
}

QueryBuilder& QueryBuilder::bind(std::string_view param, db::Value value) {
    q_.params.set(param, std::move(value));
    return *this;
}

QueryListResult::QueryListResult(std::shared_ptr<db::Lease> lease, std::vector<Query> queries)
    : lease_(std::move(lease)), queries_(std::move(queries)) {}

void QueryListResult::append_json(std::string& out, const transport::EncodeContext& ctx) {
    dataset::DatasetListWriter list(out, dataset::ListKind::DataSets, json_layout(ctx.layout));
    for (const auto& q : queries_) stream_query(lease_->get(), q, list);
    list.finish();
    lease_.reset();  // the connection goes back as soon as the rows are out
}

void append_query_dataset(db::Connection& conn, const Query& q, std::string& out,
                          transport::DatasetLayout layout) {
    dataset::DatasetListWriter list(out, dataset::ListKind::DataSets, json_layout(layout));
    stream_query(conn, q, list);
    list.finish();
}

}  // namespace quorvi::module
