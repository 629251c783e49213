#pragma once

// Internal to the data layer: one prepared statement and its parameter buffers.

#include <mysql.h>

#include <span>
#include <string>
#include <vector>

#include "module/db/value.h"

namespace quorvi::db::detail {

class Statement {
  public:
    // Prepares `sql` (with ? placeholders). On failure ok() is false and the error is on
    // handle().
    Statement(MYSQL* mysql, const std::string& sql, std::vector<std::string> names);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool ok() const noexcept { return ok_; }
    MYSQL_STMT* handle() const noexcept { return stmt_; }
    // The :name of each placeholder, in order; empty for statements written with ?.
    const std::vector<std::string>& names() const noexcept { return names_; }
    unsigned long param_count() const noexcept { return param_count_; }

    // A placeholder whose column cannot hold an empty text, and what stands for one there.
    struct EmptyText {
        std::size_t param;
        const Value* stored;
    };
    void set_empty_texts(std::vector<EmptyText> e) { empty_texts_ = std::move(e); }
    const std::vector<EmptyText>& empty_texts() const noexcept { return empty_texts_; }

    // Binds one value per placeholder and executes; false on failure (error on handle()).
    // The values must stay alive until this returns.
    bool execute(std::span<const Value* const> values);

    // Executes once per row of `values` (`rows` rows of param_count() values, one row after
    // the other) in a single round trip, each parameter bound as an array: the server's bulk
    // execution, which needs every column's non-null values to be of one kind (see
    // bindable_as_arrays). False on failure (error on handle()).
    bool execute_rows(std::span<const Value> values, std::size_t rows);

  private:
    struct Slot {
        std::int64_t i = 0;
        double d = 0;
        signed char b = 0;
        MYSQL_TIME t{};
    };

    MYSQL_STMT* stmt_ = nullptr;
    bool ok_ = false;
    std::vector<std::string> names_;
    unsigned long param_count_ = 0;
    std::vector<MYSQL_BIND> binds_;
    std::vector<Slot> slots_;
    std::vector<EmptyText> empty_texts_;
};

// True when each of the `width` columns of `values` holds non-null values of one kind only,
// so that each can be bound as one array.
bool bindable_as_arrays(std::span<const Value> values, std::size_t width) noexcept;

}  // namespace quorvi::db::detail
