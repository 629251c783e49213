#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "module/db/column.h"
#include "module/db/cursor.h"
#include "module/db/error.h"
#include "module/db/settings.h"
#include "module/db/value.h"

struct st_mysql;
struct st_mysql_stmt;

namespace quorvi::db {

// Values for the :name parameters of a statement. Names match without regard to letter case;
// values for names the statement does not use are ignored.
class Params {
  public:
    Params() = default;
    Params(std::initializer_list<std::pair<std::string, Value>> items);

    // Adds the value, or replaces the one already given for that name.
    Params& set(std::string_view name, Value value);
    const Value* find(std::string_view name) const noexcept;
    std::size_t size() const noexcept { return items_.size(); }
    bool empty() const noexcept { return items_.empty(); }

  private:
    std::vector<std::pair<std::string, Value>> items_;
};

struct ExecResult {
    std::uint64_t affected_rows = 0;  // rows matched, whether their values changed or not
    std::uint64_t insert_id = 0;      // the AUTO_INCREMENT value the statement generated
};

// A query read whole into memory, for code that runs other statements while it walks the rows.
// Its values are read by column name, matched as MySQL matches column names: without regard to
// letter case.
struct Result {
    std::vector<Column> columns;
    std::vector<std::vector<Value>> rows;

    // The position of the column `name`; std::logic_error naming it when the query has none.
    std::size_t column(std::string_view name) const;
    // The value of the column `name` in row `row`; std::out_of_range when there is no such row.
    const Value& at(std::size_t row, std::string_view name) const;
    // Row `row` as statement parameters, each value named after its column.
    Params params(std::size_t row) const;
};

// One open connection to the database. Not thread-safe: one call uses it at a time.
//
// Statements are prepared once and kept (up to settings.statement_cache_size; very long SQL
// is not kept) and run over the binary protocol. Autocommit is on. The client library never
// reconnects by itself: once the connection is lost every statement fails with ConnectionError
// without being sent, and the owner replaces the connection. The one exception is a loss
// found before anything of the current use was sent (see begin_use): preparing the use's
// first statement runs nothing, so when that finds the connection lost, the connection opens
// again with the same settings (prepared statements and what it knew of tables forgotten) and
// the statement goes on. Once a statement was executed, a lost connection fails it: it may
// have reached the server, and is never sent twice.
//
// An empty text given for a column that cannot hold one (a number, date or time column of the
// table an insert or update writes) is stored as a server without strict mode stores it: 0,
// the zero date or time. Every other value reaches the server as given. What a connection
// learns of a table's columns it keeps while it is open.
class Connection {
  public:
    // Opens the connection; throws ConnectionError with the server's reason.
    explicit Connection(ConnectionSettings settings);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    const ConnectionSettings& settings() const noexcept { return settings_; }
    bool text_is_wide() const noexcept { return db::text_is_wide(settings_.character_set); }

    // Runs a statement with :name parameters; a result set it returns is discarded.
    ExecResult execute(std::string_view sql, const Params& params = {});
    // Runs a statement written with ? placeholders, values in placeholder order.
    ExecResult execute_positional(std::string_view sql, std::span<const Value> values);
    // Runs a statement written with ? placeholders once per row of `values` (rows of as many
    // values as placeholders, one after the other) in one round trip, as one statement (on a
    // transactional table a failing row undoes the others). insert_id is the key generated for the
    // first row. Returns nothing, having sent nothing, where the server cannot take arrays of
    // parameters (MySQL) or a column's values are of different kinds.
    std::optional<ExecResult> execute_rows(std::string_view sql, std::span<const Value> values);
    // Whether the server takes arrays of parameters (MariaDB's bulk execution).
    bool takes_arrays() const noexcept { return takes_arrays_; }

    // Runs a query and streams its rows.
    Cursor query(std::string_view sql, const Params& params = {});
    // Runs a query and calls `row_fn` for each row; returns the number of rows.
    std::uint64_t for_each_row(std::string_view sql, const Params& params,
                               const std::function<void(const Row&)>& row_fn);
    Result fetch_all(std::string_view sql, const Params& params = {});
    // The first column of the first row, null when there is no row.
    Value scalar(std::string_view sql, const Params& params = {});
    // True when the query returns at least one row. Rows after the first are still sent by the
    // server and dropped, so a query that may match many rows should say LIMIT 1.
    bool exists(std::string_view sql, const Params& params = {});

    void begin();
    void commit();
    void rollback();
    bool in_transaction() const noexcept;

    // One round trip; false (and the connection marked lost) when the server does not answer.
    bool ping() noexcept;
    // Without a round trip, between statements only: false when the connection is lost or
    // the server has closed its end (a restart, an idle timeout), which an idle connection
    // shows as a readable socket.
    bool looks_alive() const noexcept;
    bool lost() const noexcept { return lost_; }

    // A new use begins (the pool calls it when it lends the connection): until a statement
    // is executed, a lost connection may be opened again without the user noticing.
    void begin_use() noexcept;
    // How often the connection was opened again that way.
    std::uint64_t reopened() const noexcept { return reopened_; }

    // Makes the connection fit for the next call: closes a cursor left open and rolls back a
    // transaction left open. False when the connection is lost and must be dropped.
    bool reset() noexcept;

    // The server's max_allowed_packet, read once.
    std::uint64_t max_packet();
    unsigned long server_thread_id() const noexcept;
    std::size_t cached_statements() const noexcept { return cache_.size(); }

  private:
    friend class Cursor;

    std::shared_ptr<detail::Statement> statement(std::string_view sql, bool named);
    std::vector<const Value*> resolve(const detail::Statement& st, const Params& params) const;
    // Lower-case column name -> MySQL field type, of a table named as a statement names it.
    using ColumnTypes = std::unordered_map<std::string, unsigned>;
    const ColumnTypes* column_types(const std::vector<std::string>& table);
    void find_empty_texts(detail::Statement& st, std::string_view sql);
    void run(detail::Statement& st, std::span<const Value* const> values);
    void open();
    void reopen();
    void check_ready() const;
    void simple_query(std::string_view sql);
    void forget(const detail::Statement& st) noexcept;
    [[noreturn]] void fail(unsigned code, const char* message, const char* sqlstate);
    [[noreturn]] void fail_statement(st_mysql_stmt* stmt);
    [[noreturn]] void fail_connection();

    ConnectionSettings settings_;
    st_mysql* mysql_ = nullptr;
    bool lost_ = false;
    bool sent_ = false;  // since begin_use, a statement was executed (or may have been)
    std::uint64_t reopened_ = 0;
    bool takes_arrays_ = false;
    Cursor* active_cursor_ = nullptr;
    std::optional<std::uint64_t> max_packet_;
    std::unordered_map<std::string, ColumnTypes> column_types_;  // by lower-case table name

    // Most recently used first.
    using CacheList = std::list<std::pair<std::string, std::shared_ptr<detail::Statement>>>;
    CacheList lru_;
    std::unordered_map<std::string_view, CacheList::iterator> cache_;
};

// Rolls back on destruction unless committed. For work that must apply whole or not at all.
class Transaction {
  public:
    explicit Transaction(Connection& conn);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit();

  private:
    Connection* conn_;
    bool done_ = false;
};

}  // namespace quorvi::db
