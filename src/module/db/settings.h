#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace quorvi::db {

// Where and how to reach the database: the values of the "QuorviCon" connection definition
// plus our own limits. Whoever reads the definition fills this in.
struct ConnectionSettings {
    std::string host = "127.0.0.1";
    unsigned port = 3306;
    std::string unix_socket;  // used instead of host and port when set
    std::string database;
    std::string user;
    std::string password;
    // The definition's CharacterSet, as written there. It never changes what goes over the
    // connection (always utf8mb4, our strings are UTF-8); it only tells the dataset writer
    // whether text columns travel as wide or Ansi strings.
    std::string character_set;

    std::chrono::seconds connect_timeout{10};
    // Per network read or write, not per statement: a long report keeps reading in time.
    std::chrono::seconds read_timeout{600};
    std::chrono::seconds write_timeout{600};

    // Prepared statements kept open per connection so that repeated SQL is not re-prepared.
    std::size_t statement_cache_size = 64;

    // "host:port/database as user" for messages; never the password.
    std::string describe() const;
};

// True when a CharacterSet value makes text columns wide (UTF-16) strings on the dataset wire:
// "utf8" or "utf8mb4" in any letter case; anything else, or nothing, means Ansi (Windows-1252).
bool text_is_wide(std::string_view character_set);

}  // namespace quorvi::db
