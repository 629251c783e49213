/*
 * Lends out a bounded number of database connections. borrow() takes an idle connection, or
 * reserves a slot in open_ and opens one, or waits on freed_ until either is possible; the Lease
 * it returns passes the connection to give_back() on release. mutex_ guards the idle list, the
 * counters, the source and the generation, while connecting, pinging, resetting and closing happen
 * outside it. A higher generation_ bars connections opened under earlier settings from reuse.
 */
#include "module/db/pool.h"

#include <exception>
#include <optional>
#include <string>

#include "ops/logger.h"
#include "ops/metrics.h"

namespace quorvi::db {
namespace {

// Whether the database answered the last time a connection opened or a statement ran; the
// log says when that changes, once. One process, one database.
std::mutex reachable_mutex;
// Starts as true, so a first successful connection logs nothing while a first failure is logged.
bool reachable = true;

// The flag is compared and changed under one lock, so a single thread reports each change; the
// logging itself runs after the lock is gone.
void note_reachable(bool now, const std::string& why = {}) {
    {
        std::lock_guard lock(reachable_mutex);
        if (reachable == now) return;
        reachable = now;
    }
    if (now) {
        ops::log(ops::LogLevel::Notice, "database connection restored");
    } else {
        ops::log(ops::LogLevel::Error, "database connection lost: " + why);
    }
}

void add_wait(std::chrono::steady_clock::time_point since) {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::steady_clock::now() - since)
                        .count();
    ops::pool_waits().wait_ns.fetch_add(static_cast<std::uint64_t>(ns), std::memory_order_relaxed);
}

}  // namespace

Lease::Lease(Pool* pool, std::unique_ptr<Connection> conn, std::uint64_t generation) noexcept
    : pool_(pool), conn_(std::move(conn)), generation_(generation) {}

Lease::Lease(Lease&& other) noexcept
    : pool_(other.pool_), conn_(std::move(other.conn_)), generation_(other.generation_) {
    // A lease without a pool gives nothing back, so the connection is returned once, by its new
    // owner.
    other.pool_ = nullptr;
}

Lease& Lease::operator=(Lease&& other) noexcept {
    if (this != &other) {
        // The connection held so far goes back to its pool before another takes its place.
        release();
        pool_ = other.pool_;
        conn_ = std::move(other.conn_);
        generation_ = other.generation_;
        other.pool_ = nullptr;
    }
    return *this;
}

Lease::~Lease() {
    release();
}

void Lease::release() noexcept {
    if (pool_ != nullptr && conn_ != nullptr) pool_->give_back(std::move(conn_), generation_);
    pool_ = nullptr;
    conn_.reset();
}

Pool::Pool(ConnectionSettings settings, PoolOptions options)
    : Pool(SettingsSource([s = std::move(settings)] { return s; }), options) {}

Pool::Pool(SettingsSource source, PoolOptions options)
    : options_(options), source_(std::make_shared<const SettingsSource>(std::move(source))) {}

Pool::~Pool() {
    close_idle();
}

void Pool::set_settings(ConnectionSettings settings) {
    set_source([s = std::move(settings)] { return s; });
}

void Pool::set_source(SettingsSource source) {
    auto fresh = std::make_shared<const SettingsSource>(std::move(source));
    // Declared outside the locked block, so the old connections close after the mutex is released.
    std::vector<Idle> stale;
    {
        std::lock_guard lock(mutex_);
        source_ = std::move(fresh);
        // Idle connections are removed here; those in use carry the old number and are closed by
        // give_back().
        ++generation_;
        stale.swap(idle_);
        open_ -= stale.size();
        dropped_ += stale.size();
    }
    // Several slots may have come free at once, so all waiters are woken.
    freed_.notify_all();
}

void Pool::close_idle() {
    std::vector<Idle> closing;
    {
        std::lock_guard lock(mutex_);
        closing.swap(idle_);
        open_ -= closing.size();
    }
    freed_.notify_all();
}

Pool::Stats Pool::stats() const {
    std::lock_guard lock(mutex_);
    return Stats{options_.size, open_, idle_.size(), opened_, dropped_};
}

Lease Pool::borrow() {
    return borrow(options_.borrow_timeout);
}

Lease Pool::borrow(std::chrono::milliseconds timeout) {
    const auto asked = Clock::now();
    const auto deadline = asked + timeout;
    std::optional<Idle> taken;
    std::unique_lock lock(mutex_);
    bool waited = false;
    for (;;) {
        if (!idle_.empty()) {
            // Taking the most recently returned connection makes a ping less likely to be needed.
            taken.emplace(std::move(idle_.back()));
            idle_.pop_back();
            break;
        }
        if (open_ < options_.size) {
            // The slot is reserved before connecting, so simultaneous borrowers cannot exceed the
            // size.
            ++open_;
            break;
        }
        ops::PoolWaits& w = ops::pool_waits();
        // A borrower can wake and wait again several times but counts as one wait.
        if (!waited) {
            waited = true;
            w.waits.fetch_add(1, std::memory_order_relaxed);
        }
        w.waiting.fetch_add(1, std::memory_order_relaxed);
        // The deadline is absolute, so repeated wakeups do not lengthen the wait.
        const bool timed_out = freed_.wait_until(lock, deadline) == std::cv_status::timeout;
        w.waiting.fetch_sub(1, std::memory_order_relaxed);
        // A connection or slot freed just at the deadline is still used: the loop then goes round
        // once more.
        if (timed_out && idle_.empty() && open_ >= options_.size) {
            lock.unlock();
            add_wait(asked);
            w.timeouts.fetch_add(1, std::memory_order_relaxed);
            static ops::LogThrottle throttle(std::chrono::seconds(10));
            // Only the log line is throttled; each borrower that times out is counted and gets the
            // exception.
            if (std::uint64_t held = 0; throttle.pass(held)) {
                ops::log(ops::LogLevel::Warning,
                         "database pool exhausted: all " + std::to_string(options_.size) +
                             " connections stayed in use for " + std::to_string(timeout.count()) +
                             " ms (DbPoolSize, DbPoolWaitSeconds)" +
                             (held > 0 ? "; " + std::to_string(held) + " more since the last line"
                                       : std::string()));
            }
            throw ConnectionError(
                "no database connection available: all " + std::to_string(options_.size) +
                " connections stayed in use for " + std::to_string(timeout.count()) + " ms");
        }
    }
    if (waited) add_wait(asked);
    // The slot is ours from here; opening and checking happen outside the lock.
    auto source = source_;
    // Read under the same lock as the source. If the settings change while this connection opens,
    // it keeps the older number and is not reused after its return.
    const std::uint64_t generation = generation_;
    lock.unlock();

    try {
        if (taken) {
            Connection& c = *taken->conn;
            bool usable = taken->generation == generation && c.looks_alive();
            // A ping costs a round trip, so it is spent only on connections idle for at least
            // ping_after_idle.
            if (usable && Clock::now() - taken->since >= options_.ping_after_idle)
                usable = c.ping();
            if (usable) {
                c.begin_use();
                return Lease(this, std::move(taken->conn), generation);
            }
            // The unusable connection closes first, but its slot stays counted in open_ and passes
            // to the replacement. The lock taken next must end before open(), which locks the same
            // mutex.
            taken.reset();
            std::lock_guard relock(mutex_);
            ++dropped_;
        }
        return Lease(this, open(*source), generation);
    } catch (...) {
        {
            std::lock_guard relock(mutex_);
            // Returns the reserved slot; without this each failed attempt would shrink the pool
            // for good.
            --open_;
        }
        freed_.notify_one();
        throw;
    }
}

std::unique_ptr<Connection> Pool::open(const SettingsSource& source) {
    ConnectionSettings settings;
    try {
        settings = source();
    } catch (const Error&) {
        // Keeps the error's own type and code; other exceptions are wrapped below. Neither case
        // changes the reachable state, as no connection was tried.
        throw;
    } catch (const std::exception& e) {
        throw ConnectionError(std::string("cannot read the database connection definition: ") +
                              e.what());
    }
    std::unique_ptr<Connection> conn;
    try {
        conn = std::make_unique<Connection>(std::move(settings));
    } catch (const Error& e) {
        note_reachable(false, e.what());
        throw;
    }
    note_reachable(true);
    std::size_t open_now = 0;
    {
        std::lock_guard lock(mutex_);
        ++opened_;
        // Already includes this connection, because borrow() reserved its slot.
        open_now = open_;
    }
    if (ops::log_enabled(ops::LogLevel::Debug)) {
        ops::log(ops::LogLevel::Debug, "database connection opened (" + std::to_string(open_now) +
                                           " of " + std::to_string(options_.size) + ")");
    }
    return conn;
}

void Pool::give_back(std::unique_ptr<Connection> conn, std::uint64_t generation) noexcept {
    const bool usable = conn->reset();
    if (conn->lost()) note_reachable(false, "a connection in use stopped answering");
    bool kept = false;
    {
        std::lock_guard lock(mutex_);
        // Compared under the lock, so a concurrent set_source() cannot let an outdated connection
        // back into the idle list.
        kept = usable && generation == generation_;
        if (kept) {
            idle_.push_back(Idle{std::move(conn), generation, Clock::now()});
        } else {
            --open_;
            ++dropped_;
        }
    }
    // Either one connection or one slot came free, enough for one waiter.
    freed_.notify_one();
    if (!kept && ops::log_enabled(ops::LogLevel::Debug)) {
        ops::log(ops::LogLevel::Debug, usable ? "database connection closed for new settings"
                                              : "database connection dropped: it was lost");
    }
    conn.reset();  // a dropped connection closes outside the lock
}

}  // namespace quorvi::db
