/*
 * Prepares, caches and executes SQL on a single MySQL or MariaDB session and turns the client
 * library's errors into exceptions. The execute calls check that the connection is free, take a
 * statement from the cache or prepare it, line up pointers to the values, swap empty texts where
 * needed, run it and hand the statement to a Cursor, which closes the result. Two flags steer
 * recovery: sent_ records that something may have reached the server, which rules out a reopen,
 * and lost_ makes check_ready refuse further work. The statement cache pairs a list in order of
 * use with a map of views into that list, so their entries must be added and removed in step.
 */
#include "module/db/connection.h"

#include <errmsg.h>
#include <mysql.h>
#include <mysqld_error.h>
#include <poll.h>

#include <mutex>
#include <stdexcept>

#include "module/db/batch.h"
#include "module/db/named_sql.h"
#include "module/db/statement.h"
#include "module/db/write_targets.h"
#include "ops/logger.h"
#include "ops/metrics.h"
#include "text/ascii.h"

namespace quorvi::db {
namespace {

// mysql_library_init must not run in two threads at once, so the first connections opened in
// parallel wait here for a single call.
void init_library() {
    static std::once_flag once;
    std::call_once(once, [] { mysql_library_init(0, nullptr, nullptr); });
}

// Measured in bytes of SQL text; a statement of exactly 16384 bytes is still cached.
constexpr std::size_t kMaxCachedSql = 16 * 1024;

// A null or a number is not an empty text and is left alone.
bool empty_text(const Value& v) {
    const auto* text = v.get_if<std::string>();
    return text != nullptr && text->empty();
}

// The null rules bind a null by its binding type, so a null bound as text reaches a time or
// number column as an empty text, which strict mode refuses: the row would be refused on every
// resend. What a lenient server stored there (00:00:00, 0, the zero date) is stored instead.
void fit_empty_texts(const detail::Statement& st, std::vector<const Value*>& values) {
    // Only the pointers change, never the caller's values. The bound check matters because this
    // runs before run() compares the counts, so a caller may have given too few values.
    for (const auto& e : st.empty_texts()) {
        if (e.param < values.size() && empty_text(*values[e.param])) values[e.param] = e.stored;
    }
}

// Zero or a negative value leaves the client library's own default in force.
void set_timeout(MYSQL* mysql, mysql_option option, std::chrono::seconds value) {
    if (value.count() <= 0) return;
    unsigned int seconds = static_cast<unsigned int>(value.count());
    mysql_optionsv(mysql, option, &seconds);
}

}  // namespace

// Going through set() merges names that differ only in case: {"id", 1} followed by {"ID", 2}
// leaves one entry, spelled id, with the value 2.
Params::Params(std::initializer_list<std::pair<std::string, Value>> items) {
    for (const auto& [name, value] : items) set(name, value);
}

Params& Params::set(std::string_view name, Value value) {
    for (auto& item : items_) {
        if (text::iequals(item.first, name)) {
            item.second = std::move(value);
            return *this;
        }
    }
    items_.emplace_back(std::string(name), std::move(value));
    return *this;
}

// The pointer leads into items_, so adding another name can invalidate it. resolve() collects such
// pointers, and the Params must stay unchanged until the statement has run.
const Value* Params::find(std::string_view name) const noexcept {
    for (const auto& item : items_) {
        if (text::iequals(item.first, name)) return &item.second;
    }
    return nullptr;
}

// When two columns share a label, the first one is found.
std::size_t Result::column(std::string_view name) const {
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (text::iequals(columns[i].name, name)) return i;
    }
    throw std::logic_error("The query returns no column " + std::string(name));
}

// The row is range-checked but the index within it is not: each row must hold one value per entry
// of columns.
const Value& Result::at(std::size_t row, std::string_view name) const {
    return rows.at(row)[column(name)];
}

// Because set() replaces, the last of several columns with the same label wins here, while
// column() finds the first.
Params Result::params(std::size_t row) const {
    Params p;
    const std::vector<Value>& values = rows.at(row);
    for (std::size_t i = 0; i < columns.size(); ++i) p.set(columns[i].name, values[i]);
    return p;
}

// If open() throws, the destructor does not run, which is why open() closes its own handle on
// failure.
Connection::Connection(ConnectionSettings settings) : settings_(std::move(settings)) {
    open();
}

// The options only take effect when set between mysql_init and mysql_real_connect. Used for the
// first connection and again by reopen(), so it must leave nothing set up elsewhere.
void Connection::open() {
    init_library();
    mysql_ = mysql_init(nullptr);
    if (mysql_ == nullptr) {
        throw ConnectionError("cannot connect to the database at " + settings_.describe() +
                              ": out of memory");
    }
    set_timeout(mysql_, MYSQL_OPT_CONNECT_TIMEOUT, settings_.connect_timeout);
    set_timeout(mysql_, MYSQL_OPT_READ_TIMEOUT, settings_.read_timeout);
    set_timeout(mysql_, MYSQL_OPT_WRITE_TIMEOUT, settings_.write_timeout);
    // A silent reconnect would lose the session's state and could run a statement twice.
    my_bool reconnect = 0;
    mysql_optionsv(mysql_, MYSQL_OPT_RECONNECT, &reconnect);
    unsigned int local_infile = 0;
    // Turned off so that a LOAD DATA LOCAL statement cannot make the client send files from this
    // machine.
    mysql_optionsv(mysql_, MYSQL_OPT_LOCAL_INFILE, &local_infile);
    mysql_optionsv(mysql_, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    // "localhost" would otherwise mean the default socket, not the configured port.
    unsigned int protocol =
        settings_.unix_socket.empty() ? MYSQL_PROTOCOL_TCP : MYSQL_PROTOCOL_SOCKET;
    mysql_optionsv(mysql_, MYSQL_OPT_PROTOCOL, &protocol);
    // Reports that group by one column and show others, as the clients' queries are written,
    // must run whatever mode the server defaults to.
    mysql_optionsv(mysql_, MYSQL_INIT_COMMAND,
                   "SET SESSION sql_mode = TRIM(BOTH ',' FROM REPLACE(CONCAT(',', @@sql_mode, "
                   "','), ',ONLY_FULL_GROUP_BY,', ','))");

    // Matched rather than changed rows: an update that writes the values a row already has
    // still counts it, so "update, else insert" does not insert a duplicate.
    const unsigned long flags = CLIENT_FOUND_ROWS;
    // An empty setting is passed as null, which the client takes as not given: no socket path, and
    // no default database.
    const char* socket = settings_.unix_socket.empty() ? nullptr : settings_.unix_socket.c_str();
    const char* database = settings_.database.empty() ? nullptr : settings_.database.c_str();
    ops::DbTimer timer;  // a connection opened for the call is the call's database time too
    if (mysql_real_connect(mysql_, settings_.host.c_str(), settings_.user.c_str(),
                           settings_.password.c_str(), database, settings_.port, socket,
                           flags) == nullptr ||
        mysql_autocommit(mysql_, 1) != 0) {
        // The error is built before mysql_close because its text, number and state are read from
        // the handle. The pointer is then nulled so that neither the destructor nor a later
        // reopen() closes it twice.
        ConnectionError error("cannot connect to the database at " + settings_.describe() + ": " +
                                  mysql_error(mysql_),
                              mysql_errno(mysql_), mysql_sqlstate(mysql_));
        ops::note_db_error(error.code());
        mysql_close(mysql_);
        mysql_ = nullptr;
        throw error;
    }
    // Starting from zero means that a server reporting nothing counts as not taking arrays.
    unsigned long capabilities = 0, extended = 0;
    mariadb_get_infov(mysql_, MARIADB_CONNECTION_SERVER_CAPABILITIES, &capabilities);
    mariadb_get_infov(mysql_, MARIADB_CONNECTION_EXTENDED_SERVER_CAPABILITIES, &extended);
    // A MariaDB server leaves the CLIENT_MYSQL bit clear. Its extended capabilities are the upper
    // half of a 64-bit set reported as a separate word, so the constant is shifted down to match:
    // bit 34 is tested as bit 2, the value 4.
    takes_arrays_ = (capabilities & CLIENT_MYSQL) == 0 &&
                    (extended & (MARIADB_CLIENT_STMT_BULK_OPERATIONS >> 32)) != 0;
}

void Connection::reopen() {
    // Nothing of the old connection's is kept: its statements belong to its handle.
    cache_.clear();
    // Cleared after cache_, whose keys are views of the strings stored in this list.
    lru_.clear();
    column_types_.clear();
    max_packet_.reset();
    if (mysql_ != nullptr) mysql_close(mysql_);
    mysql_ = nullptr;
    lost_ = true;  // until the new one is open: a failed reopen leaves the connection lost
    open();
    lost_ = false;
    ++reopened_;
    if (ops::log_enabled(ops::LogLevel::Debug)) {
        ops::log(ops::LogLevel::Debug,
                 "database connection reopened: found lost before its call's first statement");
    }
}

// Only sent_ is cleared. A connection already marked lost stays lost, and check_ready() goes on
// refusing it.
void Connection::begin_use() noexcept {
    sent_ = false;
}

// Teardown goes from user to owner: the open cursor lets go first, then the cached statements, and
// the handle they were prepared on is closed last.
Connection::~Connection() {
    if (active_cursor_ != nullptr) active_cursor_->release();
    cache_.clear();
    lru_.clear();
    if (mysql_ != nullptr) mysql_close(mysql_);
}

// All errors reported by the server or client library in this class end here. A lost connection is
// marked before the throw, so the next call stops in check_ready() instead of using the dead
// handle.
void Connection::fail(unsigned code, const char* message, const char* sqlstate) {
    ops::note_db_error(code);
    // A statement's error can come without its text (the connector leaves some on the
    // connection): a caller must never be answered an empty error.
    std::string text = message != nullptr ? message : "";
    if (text.empty() && mysql_ != nullptr) text = mysql_error(mysql_);
    if (text.empty()) {
        text = "the database reported error " + std::to_string(code) + " (SQLSTATE " +
               (sqlstate != nullptr ? sqlstate : "") + ") without a message";
    }
    if (is_connection_lost(code)) {
        lost_ = true;
        throw ConnectionError(text, code, sqlstate);
    }
    throw Error(text, code, sqlstate);
}

void Connection::fail_statement(MYSQL_STMT* stmt) {
    // Code, message and state are copied first, since forget() below drops the cache's hold on the
    // statement whose handle owns the texts.
    unsigned code = mysql_stmt_errno(stmt);
    std::string message = mysql_stmt_error(stmt);
    std::string sqlstate = mysql_stmt_sqlstate(stmt);
    if (code == CR_NEW_STMT_METADATA) {
        // The table changed under a kept statement: prepare it afresh next time.
        column_types_.clear();
        for (const auto& entry : lru_) {
            if (entry.second->handle() == stmt) {
                forget(*entry.second);
                // forget() has just erased the list node that entry refers to, so the loop must
                // not advance.
                break;
            }
        }
    }
    fail(code, message.c_str(), sqlstate.c_str());
}

void Connection::fail_connection() {
    std::string message = mysql_error(mysql_);
    std::string sqlstate = mysql_sqlstate(mysql_);
    fail(mysql_errno(mysql_), message.c_str(), sqlstate.c_str());
}

// Called before a statement is looked up, so a connection already known to be lost is refused, not
// reopened. Only a loss discovered while preparing can lead to reopen(). The code given is the one
// the client library uses for a vanished server, so callers can treat both alike.
void Connection::check_ready() const {
    if (lost_) {
        throw ConnectionError("the connection to the database was lost; the statement was not run",
                              CR_SERVER_GONE_ERROR, "HY000");
    }
    if (active_cursor_ != nullptr) {
        throw Error("the connection is still reading the rows of another query");
    }
}

// Matches by address and does nothing for a statement that was not cached. The map entry goes
// first because its key is a view of the string in the list node.
void Connection::forget(const detail::Statement& st) noexcept {
    for (auto it = lru_.begin(); it != lru_.end(); ++it) {
        if (it->second.get() == &st) {
            cache_.erase(it->first);
            lru_.erase(it);
            return;
        }
    }
}

// Returns a prepared statement, from the cache or fresh. Ownership is shared, so a statement
// dropped from the cache while a cursor still reads from it stays alive until that cursor is done.
std::shared_ptr<detail::Statement> Connection::statement(std::string_view sql, bool named) {
    std::string key;
    key.reserve(sql.size() + 1);
    // The prefix keeps the two placeholder styles apart: SELECT 1 is stored as NSELECT 1 when
    // named and PSELECT 1 when positional, because the same text is parsed differently.
    key += named ? 'N' : 'P';
    key += sql;
    if (auto it = cache_.find(key); it != cache_.end()) {
        // Splicing moves the node to the front without copying it, so the iterator and the key
        // view held in cache_ stay valid.
        lru_.splice(lru_.begin(), lru_, it->second);
        return it->second->second;
    }

    NamedSql parsed = named ? parse_named_sql(sql) : NamedSql{std::string(sql), {}};
    const std::size_t name_count = parsed.names.size();
    std::shared_ptr<detail::Statement> st;
    // At most two passes. If an idle connection was dropped by the server, the first prepare
    // fails, reopen() replaces mysql_, and the second pass prepares on the new handle; a second
    // failure is thrown. Once sent_ is set there is no retry, since a new session would lack an
    // open transaction or other state of the old one.
    for (bool again = !sent_;; again = false) {
        {
            ops::DbTimer timer;
            st = std::make_shared<detail::Statement>(mysql_, parsed.sql, parsed.names);
        }
        // With no statement handle, the reason can only be read from the connection.
        if (st->handle() == nullptr) fail_connection();
        if (st->ok()) break;
        // Preparing runs nothing: when it finds the connection lost before anything of the
        // call was sent, a new connection serves the call as the old one would have.
        const unsigned code = mysql_stmt_errno(st->handle());
        // A packet that is too large is excluded because the same SQL would be just as large on a
        // new connection.
        if (again && is_connection_lost(code) && code != ER_NET_PACKET_TOO_LARGE) {
            // Lets go of the failed statement while the handle it was made on is still open;
            // reopen() closes that handle.
            st.reset();
            reopen();
            continue;
        }
        fail_statement(st->handle());
    }
    // resolve() supplies one value per name, so a differing count would leave placeholders without
    // a value or values without a placeholder.
    if (named && st->param_count() != name_count) {
        throw Error("the statement's " + std::to_string(st->param_count()) +
                    " parameters do not match its " + std::to_string(name_count) + " :names");
    }
    // Done before caching, so a later cache hit already carries its list and needs no second look
    // at the table.
    find_empty_texts(*st, parsed.sql);

    // One-off giants (the last chunk of a large insert) would only push useful statements out.
    if (sql.size() > kMaxCachedSql) return st;
    lru_.emplace_front(std::move(key), st);
    // The key must view the string inside the list node, whose address is stable, and not the
    // local key, which has been moved from.
    cache_.emplace(lru_.front().first, lru_.begin());
    // A configured size of 0 is treated as 1, so the statement just added is never the one
    // evicted.
    const std::size_t capacity = std::max<std::size_t>(1, settings_.statement_cache_size);
    while (lru_.size() > capacity) {
        cache_.erase(lru_.back().first);
        lru_.pop_back();
    }
    return st;
}

// Both strings are built from the same parts: {"Shop", "Orders"} gives the key shop.orders, while
// the query keeps the given case and quotes each part. The returned pointer stays valid as other
// tables are added, until column_types_ is cleared. A failed lookup gives null and is not
// remembered, so the next statement prepared for that table asks again.
const Connection::ColumnTypes* Connection::column_types(const std::vector<std::string>& table) {
    std::string key, from;
    for (const auto& part : table) {
        key += (key.empty() ? "" : ".") + text::lower_ascii(part);
        from += (from.empty() ? "" : ".") + quote_identifier(part);
    }
    if (auto it = column_types_.find(key); it != column_types_.end()) return &it->second;
    // LIMIT 0 yields the column descriptions without any rows.
    const std::string sql = "SELECT * FROM " + from + " LIMIT 0";
    ColumnTypes types;
    {
        ops::DbTimer timer;
        if (mysql_real_query(mysql_, sql.data(), sql.size()) != 0) {
            // The statement itself prepared, so its own execution tells what is wrong.
            if (is_connection_lost(mysql_errno(mysql_))) fail_connection();
            return nullptr;
        }
        MYSQL_RES* result = mysql_store_result(mysql_);
        if (result == nullptr) return nullptr;
        const unsigned n = mysql_num_fields(result);
        const MYSQL_FIELD* fields = mysql_fetch_fields(result);
        for (unsigned i = 0; i < n; ++i)
            types.emplace(text::lower_ascii(fields[i].name), fields[i].type);
        mysql_free_result(result);
    }
    return &column_types_.emplace(std::move(key), std::move(types)).first->second;
}

// Works out which parameters need a substitute when they arrive as empty text. If the target table
// cannot be determined, or the parameter counts disagree, the statement gets no list and its texts
// are sent as given.
void Connection::find_empty_texts(detail::Statement& st, std::string_view sql) {
    const auto targets = write_targets(sql);
    if (!targets || targets->target.size() != st.param_count()) return;
    const ColumnTypes* types = column_types(targets->table);
    if (types == nullptr) return;
    std::vector<const Value*> stored;  // per assigned column
    stored.reserve(targets->columns.size());
    for (const auto& column : targets->columns) {
        const auto it = types->find(text::lower_ascii(column));
        // Null means that the column is unknown or that no substitute exists for its type.
        stored.push_back(it == types->end() ? nullptr : lenient_empty_text(it->second));
    }
    std::vector<detail::Statement::EmptyText> empty;
    // A negative target is a parameter not assigned to a column. With targets {1, -1, 0} and a
    // substitute only for column 0, just parameter 2 is recorded.
    for (std::size_t p = 0; p < targets->target.size(); ++p) {
        const int column = targets->target[p];
        if (column >= 0 && stored[static_cast<std::size_t>(column)] != nullptr)
            empty.push_back({p, stored[static_cast<std::size_t>(column)]});
    }
    st.set_empty_texts(std::move(empty));
}

// Values come out in the order of the statement's names, whatever order they were set in. They are
// pointers into params, which must outlive the execution.
std::vector<const Value*> Connection::resolve(const detail::Statement& st,
                                              const Params& params) const {
    std::vector<const Value*> values;
    values.reserve(st.names().size());
    for (const std::string& name : st.names()) {
        const Value* v = params.find(name);
        if (v == nullptr) throw Error("Parameter '" + name + "' not found");
        values.push_back(v);
    }
    return values;
}

void Connection::run(detail::Statement& st, std::span<const Value* const> values) {
    // Checked before sent_ is set, so a wrong count reaches the caller with nothing executed.
    if (values.size() != st.param_count()) {
        throw Error("the statement has " + std::to_string(st.param_count()) + " parameters but " +
                    std::to_string(values.size()) + " values were given");
    }
    bool done = false;
    sent_ = true;  // from here the server may have run it: never sent again
    {
        ops::DbTimer timer;
        done = st.execute(values);
    }
    if (!done) fail_statement(st.handle());
}

ExecResult Connection::execute(std::string_view sql, const Params& params) {
    check_ready();
    auto st = statement(sql, true);
    auto values = resolve(*st, params);
    fit_empty_texts(*st, values);
    run(*st, values);
    ExecResult result;
    MYSQL_STMT* h = st->handle();
    // No result columns means a plain write, which has counts to report. For a statement that
    // returns rows both numbers stay 0.
    if (mysql_stmt_field_count(h) == 0) {
        result.affected_rows = mysql_stmt_affected_rows(h);
        result.insert_id = mysql_stmt_insert_id(h);
    }
    // The counts above are read first because st is moved into the cursor here. Closing it frees
    // the connection for the next statement.
    Cursor(this, std::move(st)).close();  // discards any result set
    return result;
}

ExecResult Connection::execute_positional(std::string_view sql, std::span<const Value> values) {
    check_ready();
    auto st = statement(sql, false);
    std::vector<const Value*> pointers;
    pointers.reserve(values.size());
    for (const Value& v : values) pointers.push_back(&v);
    fit_empty_texts(*st, pointers);
    run(*st, pointers);
    ExecResult result;
    MYSQL_STMT* h = st->handle();
    if (mysql_stmt_field_count(h) == 0) {
        result.affected_rows = mysql_stmt_affected_rows(h);
        result.insert_id = mysql_stmt_insert_id(h);
    }
    Cursor(this, std::move(st)).close();
    return result;
}

// An empty result tells the caller to send the rows some other way; nothing has been executed by
// then.
std::optional<ExecResult> Connection::execute_rows(std::string_view sql,
                                                   std::span<const Value> values) {
    check_ready();
    if (!takes_arrays_) return std::nullopt;
    auto st = statement(sql, false);
    const std::size_t width = st->param_count();
    // Zero width is tested first, as the remainder would otherwise divide by zero. With 3
    // parameters, 6 values are two rows and 7 are refused.
    if (width == 0 || values.empty() || values.size() % width != 0) {
        throw Error("the statement has " + std::to_string(width) + " parameters; " +
                    std::to_string(values.size()) + " values are not whole rows of them");
    }
    std::vector<Value> fitted;
    for (std::size_t row = 0; row < values.size(); row += width) {
        for (const auto& e : st->empty_texts()) {
            if (!empty_text(values[row + e.param])) continue;
            // The values are copied only when the first empty text needs replacing. With a width
            // of 3, parameter 1 of the second row is index 3 + 1 = 4.
            if (fitted.empty()) fitted.assign(values.begin(), values.end());
            fitted[row + e.param] = *e.stored;
        }
    }
    if (!fitted.empty()) values = fitted;
    // Judged after the substitution, because a replaced value may differ in kind from the empty
    // text it stands in for.
    if (!detail::bindable_as_arrays(values, width)) return std::nullopt;
    bool done = false;
    sent_ = true;
    {
        ops::DbTimer timer;
        done = st->execute_rows(values, values.size() / width);
    }
    if (!done) fail_statement(st->handle());
    ExecResult result;
    result.affected_rows = mysql_stmt_affected_rows(st->handle());
    result.insert_id = mysql_stmt_insert_id(st->handle());
    Cursor(this, std::move(st)).close();
    return result;
}

Cursor Connection::query(std::string_view sql, const Params& params) {
    check_ready();
    auto st = statement(sql, true);
    run(*st, resolve(*st, params));
    return Cursor(this, std::move(st));
}

// row_fn must not run statements on this connection: its rows are still being read, and
// check_ready() refuses. Use fetch_all() for that.
std::uint64_t Connection::for_each_row(std::string_view sql, const Params& params,
                                       const std::function<void(const Row&)>& row_fn) {
    Cursor cursor = query(sql, params);
    while (cursor.next()) row_fn(cursor.row());
    return cursor.rows_read();
}

Result Connection::fetch_all(std::string_view sql, const Params& params) {
    Cursor cursor = query(sql, params);
    Result result;
    // Copied before reading, so the columns are known even when no row follows and outlive the
    // cursor.
    result.columns = cursor.columns();
    while (cursor.next()) result.rows.push_back(cursor.row().values());
    return result;
}

Value Connection::scalar(std::string_view sql, const Params& params) {
    Cursor cursor = query(sql, params);
    // A statement without a result set has no columns and gives null without trying to fetch.
    if (cursor.columns().empty() || !cursor.next()) return {};
    return cursor.row().value(0);
}

bool Connection::exists(std::string_view sql, const Params& params) {
    Cursor cursor = query(sql, params);
    return cursor.next();
}

// Sends the text directly, without the cache or parameters. It also bypasses the reopening in
// statement(), so a connection found lost here fails the call.
void Connection::simple_query(std::string_view sql) {
    check_ready();
    sent_ = true;
    ops::DbTimer timer;
    if (mysql_real_query(mysql_, sql.data(), sql.size()) != 0) fail_connection();
    // Any result has to be taken off the connection before it can accept another command.
    if (mysql_field_count(mysql_) > 0) mysql_free_result(mysql_store_result(mysql_));
}

// Sets sent_ through simple_query(), so a loss inside the transaction is reported and never hidden
// by a new session.
void Connection::begin() {
    simple_query("START TRANSACTION");
}

// If the connection is lost during this call, the error does not tell whether the server had
// already committed.
void Connection::commit() {
    check_ready();
    sent_ = true;
    ops::DbTimer timer;
    if (mysql_commit(mysql_) != 0) fail_connection();
}

void Connection::rollback() {
    check_ready();
    sent_ = true;
    ops::DbTimer timer;
    if (mysql_rollback(mysql_) != 0) fail_connection();
}

// Reads the status flags the client kept from the server's last reply, so it costs no round trip.
bool Connection::in_transaction() const noexcept {
    if (mysql_ == nullptr || lost_) return false;
    unsigned int status = 0;
    mariadb_get_infov(mysql_, MARIADB_CONNECTION_SERVER_STATUS, &status);
    return (status & SERVER_STATUS_IN_TRANS) != 0;
}

// Since automatic reconnecting is off, mysql_ping only tests the session and cannot replace it.
// Once lost_ is set, further pings fail without trying.
bool Connection::ping() noexcept {
    if (lost_) return false;
    if (active_cursor_ != nullptr) return true;  // busy reading rows, so certainly answering
    if (mysql_ping(mysql_) != 0) lost_ = true;
    return !lost_;
}

// The poll has a timeout of 0 and returns at once: 0 means a quiet socket and a live connection,
// while 1 (data or a hang-up) or -1 (an error) counts as dead. With a cursor open, pending rows
// would look the same as a closed end.
bool Connection::looks_alive() const noexcept {
    if (lost_) return false;
    pollfd p{};
    p.fd = static_cast<int>(mysql_get_socket(mysql_));
    if (p.fd < 0) return false;
    p.events = POLLIN;
    // Nothing is due from the server between statements: anything readable is its goodbye.
    return poll(&p, 1, 0) == 0;
}

bool Connection::reset() noexcept {
    // The cursor must go first, because a rollback cannot be sent while rows are still waiting to
    // be read.
    if (active_cursor_ != nullptr) active_cursor_->release();
    if (!lost_ && in_transaction() && mysql_rollback(mysql_) != 0) lost_ = true;
    return !lost_;
}

// The first call runs a query, so it needs a connection with no open cursor and sets sent_, which
// ends the chance of a reopen for this use. If the answer is not a positive integer, 1 MiB is
// assumed. reopen() clears the stored value.
std::uint64_t Connection::max_packet() {
    if (!max_packet_) {
        Value v = scalar("SELECT @@max_allowed_packet");
        const std::int64_t* n = v.get_if<std::int64_t>();
        max_packet_ = n != nullptr && *n > 0 ? static_cast<std::uint64_t>(*n) : 1024 * 1024;
    }
    return *max_packet_;
}

unsigned long Connection::server_thread_id() const noexcept {
    return mysql_ != nullptr ? mysql_thread_id(mysql_) : 0;
}

// If begin() throws, the destructor does not run and no rollback is attempted. The connection must
// outlive this object.
Transaction::Transaction(Connection& conn) : conn_(&conn) {
    conn_->begin();
}

Transaction::~Transaction() {
    if (done_) return;
    // An exception leaving a destructor would end the program, so a failed rollback is swallowed.
    try {
        conn_->rollback();
    } catch (const Error&) {
        // A lost connection rolls back on the server by itself.
    }
}

void Transaction::commit() {
    conn_->commit();
    // Set only after the commit succeeded; when it throws, the destructor still attempts a
    // rollback.
    done_ = true;
}

}  // namespace quorvi::db
