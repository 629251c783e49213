/*
 * Runs the queries of an answer and writes their rows into a dataset list. QueryBuilder assembles
 * a Query, a result object keeps it together with the database lease, and append_json() hands it
 * to stream_query(), which passes rows on one at a time and opens secret columns on the way.
 * append_json() gives up the lease at its end, so it serves one call per object. The cipher is
 * held by reference and must outlive the result.
 */
#include "module/query_result.h"

#include <algorithm>

#include "dataset/dataset_list.h"
#include "module/mysql_columns.h"
#include "module/received_rows.h"
#include "module/wire_values.h"
#include "ops/metrics.h"

namespace quorvi::module {

// Built by appending: GCC 12 warns (wrongly) about "%" + std::string temporaries.
std::string containing(std::string_view text) {
    // "ab" becomes "%ab%"; an empty text becomes "%%", which matches any text that is not null.
    std::string pattern;
    pattern.reserve(text.size() + 2);
    pattern += '%';
    pattern += text;
    pattern += '%';
    return pattern;
}

std::string starting_with(std::string_view text) {
    std::string pattern(text);
    pattern += '%';
    return pattern;
}

std::string trimmed(std::string_view text) {
    // Without the cast, bytes of UTF-8 letters would be negative where char is signed, and would
    // be trimmed as blanks.
    auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return std::string(text);
}

namespace {

// Which result columns hold stored passwords, by the names the query declares.
std::vector<bool> secret_columns(const Query& q, const std::vector<db::Column>& columns) {
    // One flag per result column, by position; a declared name that matches no column has no
    // effect.
    std::vector<bool> secret(columns.size(), false);
    for (std::size_t i = 0; i < columns.size(); ++i) {
        secret[i] = std::any_of(q.secrets.begin(), q.secrets.end(), [&](const std::string& s) {
            return same_column(s, columns[i].name);
        });
    }
    return secret;
}

void stream_query(db::Connection& conn, const Query& q, dataset::DatasetListWriter& list,
                  const PasswordCipher& passwords) {
    db::Cursor cursor = conn.query(q.sql, q.params);
    // A statement that yields no result set, such as an UPDATE, has no columns to describe.
    if (cursor.columns().empty()) {
        throw db::Error("The statement of " + q.name + " returned no rows set");
    }
    std::vector<MysqlField> fields;
    fields.reserve(cursor.columns().size());
    for (const auto& c : cursor.columns()) fields.push_back(mysql_field(c));
    auto columns =
        map_mysql_columns(fields, TextMode::from_character_set(conn.settings().character_set));
    const std::vector<bool> secret = secret_columns(q, cursor.columns());
    dataset::StreamWriter& w = list.begin_dataset(q.name, columns);
    const auto& cols = w.columns();
    while (cursor.next()) {
        w.row();
        const db::Row& row = cursor.row();
        for (std::size_t i = 0; i < cols.size(); ++i) {
            // Only a secret that is not null is fetched as a value. For other cells v stays empty,
            // and write_cell reads them from the row.
            const db::Value v = secret[i] && !row.is_null(i) ? row.value(i) : db::Value{};
            if (const auto* stored = v.get_if<std::string>()) {
                // A PasswordError from open() is not caught here, so one unreadable password ends
                // the whole answer.
                w.text(passwords.open(*stored));
            } else {
                write_cell(w, cols[i], row, i);
            }
        }
        w.end_row();
    }
    // Counted after the loop, so a query that fails midway adds nothing.
    ops::add_rows_encoded(w.rows_written());
    list.end_dataset();
}

}  // namespace

QueryBuilder& QueryBuilder::sql(std::string_view line) {
    // The line break keeps the last word of one line apart from the first of the next.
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

// Replaces the list given by an earlier call instead of adding to it.
QueryBuilder& QueryBuilder::secrets(std::vector<std::string> columns) {
    q_.secrets = std::move(columns);
    return *this;
}

QueryListResult::QueryListResult(std::shared_ptr<db::Lease> lease, std::vector<Query> queries,
                                 const PasswordCipher& passwords)
    : lease_(std::move(lease)), queries_(std::move(queries)), passwords_(passwords) {}

void QueryListResult::append_json(std::string& out, const transport::EncodeContext& ctx) {
    dataset::DatasetListWriter list(out, dataset::ListKind::DataSets, ctx.layout);
    // The queries share one connection and run in order; each cursor goes out of scope before the
    // next query starts.
    for (const auto& q : queries_) stream_query(lease_->get(), q, list, passwords_);
    list.finish();
    lease_.reset();  // the connection goes back as soon as the rows are out
}

LockedQueryResult::LockedQueryResult(std::shared_ptr<db::Lease> lease,
                                     std::unique_ptr<NamedLock> lock, Query query,
                                     const PasswordCipher& passwords)
    : lease_(std::move(lease)),
      lock_(std::move(lock)),
      query_(std::move(query)),
      passwords_(passwords) {}

void LockedQueryResult::append_json(std::string& out, const transport::EncodeContext& ctx) {
    dataset::DatasetListWriter list(out, dataset::ListKind::DataSets, ctx.layout);
    stream_query(lease_->get(), query_, list, passwords_);
    list.finish();
    // The lock needs its connection to be released, so it goes before the lease. If stream_query
    // throws, both lines are skipped and the members' destruction keeps the same order.
    lock_.reset();
    lease_.reset();
}

}  // namespace quorvi::module
