/*
 * Runs each session's calls in turn and keeps the live sessions in shards that are locked one at a
 * time. A call takes its session from create() or find(), passes its work to take_turn(), and
 * finish_turn() starts the next waiting job. Expiry rests on the atomic last-use time, which
 * find() and touch() renew and sweep() reads.
 */
#include "transport/session_table.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdint>
#include <stdexcept>

namespace quorvi::transport {

void Session::take_turn(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        if (busy_) {
            waiting_.push_back(std::move(job));
            return;
        }
        busy_ = true;
    }
    // Runs outside the lock, because the job may call finish_turn() before it returns and the
    // mutex is not recursive.
    job();
}

void Session::finish_turn() {
    std::function<void()> next;
    {
        std::lock_guard lock(mutex_);
        if (waiting_.empty()) {
            busy_ = false;
            return;
        }
        // busy_ stays true during the handover, so a call arriving now queues up and cannot
        // overtake this one.
        next = std::move(waiting_.front());
        waiting_.pop_front();
    }
    next();
}

std::optional<DatasetLayout> Session::layout() const {
    const int l = layout_.load(std::memory_order_relaxed);
    if (l == kNoLayout) return std::nullopt;
    return static_cast<DatasetLayout>(l);
}

void Session::set_layout(DatasetLayout l) {
    layout_.store(static_cast<int>(l), std::memory_order_relaxed);
}

std::string new_session_id() {
    std::uint32_t parts[3];
    auto* p = reinterpret_cast<unsigned char*>(parts);
    std::size_t got = 0;
    while (got < sizeof parts) {
        // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop
        // goes on until the array is full.
        const auto n = getrandom(p + got, sizeof parts - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error("no random source for session ids");
        }
        got += static_cast<std::size_t>(n);
    }
    return std::to_string(parts[0]) + "." + std::to_string(parts[1]) + "." +
           std::to_string(parts[2]);
}

SessionTable::Shard& SessionTable::shard_of(const std::string& id) {
    return shards_[std::hash<std::string>{}(id) % kShards];
}

std::shared_ptr<Session> SessionTable::create() {
    while (true) {
        auto s = std::make_shared<Session>(new_session_id());
        // Set before the session enters the table; with the initial 0 a sweep could take it for
        // long idle.
        s->last_use_ = Clock::now().time_since_epoch().count();
        Shard& shard = shard_of(s->id());
        std::lock_guard lock(shard.mutex);
        // An id already in use is not replaced; the loop draws another.
        if (shard.sessions.emplace(s->id(), s).second) return s;
    }
}

bool SessionTable::expired(const Session& s, Clock::time_point now) const {
    const Clock::time_point last{Clock::duration(s.last_use_.load(std::memory_order_relaxed))};
    return now - last >= timeout_;
}

std::shared_ptr<Session> SessionTable::find(const std::string& id) {
    Shard& shard = shard_of(id);
    std::lock_guard lock(shard.mutex);
    auto it = shard.sessions.find(id);
    if (it == shard.sessions.end()) return nullptr;
    const auto now = Clock::now();
    if (expired(*it->second, now)) {
        shard.sessions.erase(it);
        return nullptr;
    }
    it->second->last_use_.store(now.time_since_epoch().count(), std::memory_order_relaxed);
    // The shared pointer keeps the session alive for this call even if sweep() or clear() removes
    // it meanwhile.
    return it->second;
}

// Does not put back a session that has already left the table.
void SessionTable::touch(Session& s) {
    s.last_use_.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed);
}

std::int64_t SessionTable::remaining_ms(const Session& s) const {
    const Clock::time_point last{Clock::duration(s.last_use_.load(std::memory_order_relaxed))};
    const auto left =
        timeout_ - std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - last);
    // With a timeout of 1000 ms and 1250 ms idle, left is -250 and 0 is returned.
    return std::max<std::int64_t>(0, left.count());
}

std::size_t SessionTable::sweep() {
    const auto now = Clock::now();
    std::size_t removed = 0;
    for (Shard& shard : shards_) {
        std::lock_guard lock(shard.mutex);
        // A session renewed after now was read has a negative age and stays.
        removed +=
            std::erase_if(shard.sessions, [&](const auto& kv) { return expired(*kv.second, now); });
    }
    return removed;
}

void SessionTable::clear() {
    for (Shard& shard : shards_) {
        std::lock_guard lock(shard.mutex);
        shard.sessions.clear();
    }
}

// Shards are counted one after another, so the sum may mix moments while other threads add or
// remove sessions.
std::size_t SessionTable::size() const {
    std::size_t n = 0;
    for (const Shard& shard : shards_) {
        std::lock_guard lock(shard.mutex);
        n += shard.sessions.size();
    }
    return n;
}

}  // namespace quorvi::transport
