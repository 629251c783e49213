#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "module/db/connection.h"

namespace quorvi::module {

// A lock taken on the database server rather than in this process, so that every server
// writing to the same database takes turns: for keys numbered as the highest + 1, and for
// work tables that one call empties, fills and reads back. Released when destroyed, or by the
// server when the connection is lost. Not reentrant across connections; one connection may
// hold several locks.
class NamedLock {
  public:
    // Waits up to `wait` for the lock named `name`; throws db::Error saying that `what` is
    // busy when the wait runs out.
    NamedLock(db::Connection& conn, std::string name, std::string_view what,
              std::chrono::seconds wait = std::chrono::seconds(30));
    ~NamedLock();
    NamedLock(const NamedLock&) = delete;
    NamedLock& operator=(const NamedLock&) = delete;

  private:
    db::Connection& conn_;
    std::string name_;
};

// The highest value `sql` (a SELECT MAX(...)) finds with `params`; 0 when none (null).
// Throws db::Error when it is not an integer.
std::int64_t highest(db::Connection& conn, std::string_view sql, const db::Params& params = {});

// The key a new row of `table` takes when the server numbers `column`: one more than the
// highest stored. Call it under a NamedLock of the same table and column (see key_lock_name).
std::int64_t next_key(db::Connection& conn, const std::string& table, const std::string& column);
std::string key_lock_name(const std::string& table, const std::string& column);

}  // namespace quorvi::module
