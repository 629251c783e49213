#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>

namespace quorvi::db {

// A failure of the data layer. what() is the message exactly as the database (or the client
// library) wrote it, so that callers can hand it to the client as a result text.
class Error : public std::runtime_error {
  public:
    explicit Error(const std::string& message, unsigned code = 0, std::string sqlstate = {})
        : std::runtime_error(message), code_(code), sqlstate_(std::move(sqlstate)) {}

    // The database's error number (1062 for a duplicate key, 2013 for a lost connection...),
    // 0 for failures of our own (conversion, missing parameter).
    unsigned code() const noexcept { return code_; }
    const std::string& sqlstate() const noexcept { return sqlstate_; }

    // A unique key refused the row: with concurrent writers, usually a row stored meanwhile.
    bool is_duplicate_key() const noexcept { return code_ == 1062; }
    // A deadlock or lock-wait timeout: the transaction was rolled back and may be run again.
    bool is_transient() const noexcept { return code_ == 1213 || code_ == 1205; }

    // For statements run once per row: the 0-based row that failed. The rows before it stayed
    // applied.
    std::optional<std::size_t> row() const noexcept { return row_; }
    void set_row(std::size_t row) noexcept { row_ = row; }

  private:
    unsigned code_;
    std::string sqlstate_;
    std::optional<std::size_t> row_;
};

// The connection could not be opened, was lost, or none was available in time. A statement
// that failed this way was not retried: the next call gets a fresh connection.
class ConnectionError : public Error {
  public:
    using Error::Error;
};

// True for the error numbers that mean the connection itself is unusable.
bool is_connection_lost(unsigned code) noexcept;

}  // namespace quorvi::db
