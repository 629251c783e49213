#include "db/pool.h"

#include <exception>
#include <optional>
#include <string>

namespace quorvi::db {

Lease::Lease(Pool* pool, std::unique_ptr<Connection> conn, std::uint64_t generation) noexcept
    : pool_(pool), conn_(std::move(conn)), generation_(generation) {}

Lease::Lease(Lease&& other) noexcept
    : pool_(other.pool_), conn_(std::move(other.conn_)), generation_(other.generation_) {
    other.pool_ = nullptr;
}

Lease& Lease::operator=(Lease&& other) noexcept {
    if (this != &other) {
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
    std::vector<Idle> stale;
    {
        std::lock_guard lock(mutex_);
        source_ = std::move(fresh);
        ++generation_;
        stale.swap(idle_);
        open_ -= stale.size();
        dropped_ += stale.size();
    }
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
    const auto deadline = Clock::now() + timeout;
    std::optional<Idle> taken;
    std::unique_lock lock(mutex_);
    for (;;) {
        if (!idle_.empty()) {
            taken.emplace(std::move(idle_.back()));
            idle_.pop_back();
            break;
        }
        if (open_ < options_.size) {
            ++open_;
            break;
        }
        if (freed_.wait_until(lock, deadline) == std::cv_status::timeout && idle_.empty() &&
            open_ >= options_.size) {
            throw ConnectionError(
                "no database connection available: all " + std::to_string(options_.size) +
                " connections stayed in use for " + std::to_string(timeout.count()) + " ms");
        }
    }
    // The slot is ours from here; opening and checking happen outside the lock.
    auto source = source_;
    const std::uint64_t generation = generation_;
    lock.unlock();

    try {
        if (taken) {
            Connection& c = *taken->conn;
            bool usable = taken->generation == generation && c.looks_alive();
            if (usable && Clock::now() - taken->since >= options_.ping_after_idle)
                usable = c.ping();
            if (usable) return Lease(this, std::move(taken->conn), generation);
            taken.reset();
            std::lock_guard relock(mutex_);
            ++dropped_;
        }
        return Lease(this, open(*source), generation);
    } catch (...) {
        {
            std::lock_guard relock(mutex_);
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
        throw;
    } catch (const std::exception& e) {
        throw ConnectionError(std::string("cannot read the database connection definition: ") +
                              e.what());
    }
    auto conn = std::make_unique<Connection>(std::move(settings));
    std::lock_guard lock(mutex_);
    ++opened_;
    return conn;
}

void Pool::give_back(std::unique_ptr<Connection> conn, std::uint64_t generation) noexcept {
    const bool usable = conn->reset();
    {
        std::lock_guard lock(mutex_);
        if (usable && generation == generation_) {
            idle_.push_back(Idle{std::move(conn), generation, Clock::now()});
        } else {
            --open_;
            ++dropped_;
        }
    }
    freed_.notify_one();
    conn.reset();  // a dropped connection closes outside the lock
}

}  // namespace quorvi::db
