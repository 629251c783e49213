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
        next = std::move(waiting_.front());
        waiting_.pop_front();
    }
    next();
}

std::optional<DatasetLayout> Session::layout() const {
    std::lock_guard lock(mutex_);
    return layout_;
}

void Session::set_layout(DatasetLayout l) {
    std::lock_guard lock(mutex_);
    layout_ = l;
}

std::string new_session_id() {
    std::uint32_t parts[3];
    auto* p = reinterpret_cast<unsigned char*>(parts);
    std::size_t got = 0;
    while (got < sizeof parts) {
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

std::shared_ptr<Session> SessionTable::create() {
    std::lock_guard lock(mutex_);
    while (true) {
        auto s = std::make_shared<Session>(new_session_id());
        s->last_use_ = Clock::now();
        if (sessions_.emplace(s->id(), s).second) return s;
    }
}

bool SessionTable::expired(const Session& s, Clock::time_point now) const {
    return now - s.last_use_ >= timeout_;
}

std::shared_ptr<Session> SessionTable::find(const std::string& id) {
    std::lock_guard lock(mutex_);
    auto it = sessions_.find(id);
    if (it == sessions_.end()) return nullptr;
    const auto now = Clock::now();
    if (expired(*it->second, now)) {
        sessions_.erase(it);
        return nullptr;
    }
    it->second->last_use_ = now;
    return it->second;
}

void SessionTable::touch(Session& s) {
    std::lock_guard lock(mutex_);
    s.last_use_ = Clock::now();
}

std::int64_t SessionTable::remaining_ms(const Session& s) const {
    std::lock_guard lock(mutex_);
    const auto left = timeout_ - std::chrono::duration_cast<std::chrono::milliseconds>(
                                     Clock::now() - s.last_use_);
    return std::max<std::int64_t>(0, left.count());
}

std::size_t SessionTable::sweep() {
    std::lock_guard lock(mutex_);
    const auto now = Clock::now();
    return std::erase_if(sessions_, [&](const auto& kv) { return expired(*kv.second, now); });
}

void SessionTable::clear() {
    std::lock_guard lock(mutex_);
    sessions_.clear();
}

std::size_t SessionTable::size() const {
    std::lock_guard lock(mutex_);
    return sessions_.size();
}

}  // namespace quorvi::transport
