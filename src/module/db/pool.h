#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "module/db/connection.h"
#include "module/db/settings.h"

namespace quorvi::db {

struct PoolOptions {
    std::size_t size = 10;  // connections open at most
    // How long a call waits for a free connection before it fails.
    std::chrono::milliseconds borrow_timeout{15000};
    // A connection idle this long is pinged before it is handed out again.
    std::chrono::milliseconds ping_after_idle{60000};
};

class Pool;

// One connection borrowed for the length of a call; going out of scope gives it back.
class Lease {
  public:
    Lease() = default;
    Lease(Lease&& other) noexcept;
    Lease& operator=(Lease&& other) noexcept;
    ~Lease();

    Connection& operator*() const noexcept { return *conn_; }
    Connection* operator->() const noexcept { return conn_.get(); }
    Connection& get() const noexcept { return *conn_; }
    explicit operator bool() const noexcept { return conn_ != nullptr; }

    // Gives the connection back now (a transaction left open is rolled back first).
    void release() noexcept;

  private:
    friend class Pool;
    Lease(Pool* pool, std::unique_ptr<Connection> conn, std::uint64_t generation) noexcept;

    Pool* pool_ = nullptr;
    std::unique_ptr<Connection> conn_;
    std::uint64_t generation_ = 0;
};

// A bounded set of connections shared by all calls. Connections open when first needed, and
// one found lost (the server restarted, or closed it after a long idle time) is replaced when
// next borrowed, or, when that shows only as the borrower's first statement is prepared, then
// (see Connection). A statement that failed on a lost connection is never sent again: the
// error goes to its caller and the next borrower gets a fresh connection.
//
// Thread-safe. The pool must outlive every lease.
class Pool {
  public:
    // Called whenever a connection is opened, so a corrected definition is used by the next
    // call. It may throw (say, for a missing definition); the borrower gets a ConnectionError.
    using SettingsSource = std::function<ConnectionSettings()>;

    explicit Pool(ConnectionSettings settings, PoolOptions options = {});
    explicit Pool(SettingsSource source, PoolOptions options = {});
    ~Pool();
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;

    // Waits up to options().borrow_timeout (or `timeout`) for a connection; throws
    // ConnectionError when none becomes free or the connection cannot be opened.
    Lease borrow();
    Lease borrow(std::chrono::milliseconds timeout);

    // New settings for the connections opened from now on; connections opened with the old
    // ones are closed as they come back.
    void set_settings(ConnectionSettings settings);
    void set_source(SettingsSource source);

    // Closes the idle connections (those in use close when given back).
    void close_idle();

    struct Stats {
        std::size_t size = 0;
        std::size_t open = 0;
        std::size_t idle = 0;
        std::uint64_t opened = 0;   // connections opened since the start
        std::uint64_t dropped = 0;  // connections found lost, or closed for new settings
    };
    Stats stats() const;
    const PoolOptions& options() const noexcept { return options_; }

  private:
    friend class Lease;
    using Clock = std::chrono::steady_clock;
    struct Idle {
        std::unique_ptr<Connection> conn;
        std::uint64_t generation = 0;
        Clock::time_point since;
    };

    void give_back(std::unique_ptr<Connection> conn, std::uint64_t generation) noexcept;
    std::unique_ptr<Connection> open(const SettingsSource& source);

    const PoolOptions options_;
    mutable std::mutex mutex_;
    std::condition_variable freed_;
    std::shared_ptr<const SettingsSource> source_;
    std::uint64_t generation_ = 1;
    std::vector<Idle> idle_;  // most recently returned last
    std::size_t open_ = 0;    // idle + in use + being opened
    std::uint64_t opened_ = 0;
    std::uint64_t dropped_ = 0;
};

}  // namespace quorvi::db
