#pragma once

#include <memory>
#include <string>
#include <vector>

#include "module/db/connection.h"
#include "module/db/pool.h"
#include "module/named_lock.h"
#include "module/password_cipher.h"
#include "transport/values.h"

namespace quorvi::module {

// One dataset of an answer: the statement that yields its rows, named after the query that
// holds it.
// Search texts as LIKE patterns. The caller's "%" and "_" stay wildcards, as clients have
// always used them.
std::string containing(std::string_view text);
std::string starting_with(std::string_view text);
// The text without surrounding blanks and control characters, as clients trim.
std::string trimmed(std::string_view text);

struct Query {
    std::string name;
    std::string sql;
    db::Params params;
    // Result columns that hold stored passwords: sent to the client opened.
    std::vector<std::string> secrets = {};
};

// Builds a query line by line, the way read methods add their filters.
class QueryBuilder {
  public:
    explicit QueryBuilder(std::string name = "Q") { q_.name = std::move(name); }
    QueryBuilder& sql(std::string_view line);
    // A line with one :name parameter and its value.
    QueryBuilder& sql(std::string_view line, std::string_view param, db::Value value);
    QueryBuilder& bind(std::string_view param, db::Value value);
    QueryBuilder& secrets(std::vector<std::string> columns);
    Query take() { return std::move(q_); }

  private:
    Query q_;
};

// A dataset list whose queries run when the answer is encoded, after the method returned:
// each one executes once and its rows stream from the database into the dataset writer.
class QueryListResult : public transport::DatasetListResult {
  public:
    QueryListResult(std::shared_ptr<db::Lease> lease, std::vector<Query> queries,
                    const PasswordCipher& passwords);
    void append_json(std::string& out, const transport::EncodeContext& ctx) override;

  private:
    std::shared_ptr<db::Lease> lease_;
    std::vector<Query> queries_;
    const PasswordCipher& passwords_;
};

// A dataset list of one query over a work table that the method filled under `lock`: the rows
// are read while the lock is still held, so that no other call empties or refills the table
// before they are out. The lock goes as soon as they are, before the connection it lives on.
class LockedQueryResult : public transport::DatasetListResult {
  public:
    LockedQueryResult(std::shared_ptr<db::Lease> lease, std::unique_ptr<NamedLock> lock,
                      Query query, const PasswordCipher& passwords);
    void append_json(std::string& out, const transport::EncodeContext& ctx) override;

  private:
    std::shared_ptr<db::Lease> lease_;  // declared first: the lock is released before it goes
    std::unique_ptr<NamedLock> lock_;
    Query query_;
    const PasswordCipher& passwords_;
};

}  // namespace quorvi::module
