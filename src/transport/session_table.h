#pragma once

#include <any>
#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "transport/values.h"

namespace quorvi::transport {

// One client session. Its calls run one at a time: a call that arrives while another of the
// same session runs waits in the session's queue, without holding a thread.
class Session {
  public:
    explicit Session(std::string id) : id_(std::move(id)) {}

    const std::string& id() const { return id_; }

    // Runs job now (through start) or once the calls queued before it have finished. The job
    // must call finish_turn() exactly once when it is done.
    void take_turn(std::function<void()> job);
    void finish_turn();

    // The dataset-list layout this session's client has shown it speaks, if any.
    std::optional<DatasetLayout> layout() const;
    void set_layout(DatasetLayout l);

    // What the methods keep for the session between its calls; read and written only by its
    // calls, which never run at once.
    std::any& kept() { return kept_; }

  private:
    friend class SessionTable;
    static constexpr int kNoLayout = -1;
    const std::string id_;
    std::mutex mutex_;  // guards the turn
    bool busy_ = false;
    // A list, unlike a deque, takes no memory while empty, as it is for almost every session.
    std::list<std::function<void()>> waiting_;
    std::atomic<int> layout_{kNoLayout};
    std::any kept_;
    // Steady-clock ticks: every call reads and renews it, so it takes no lock.
    std::atomic<std::chrono::steady_clock::rep> last_use_{0};
};

// Every live session of the process, safe across threads. The table is split by id into
// shards of their own lock, so calls of different sessions seldom meet on one.
class SessionTable {
  public:
    using Clock = std::chrono::steady_clock;

    explicit SessionTable(std::chrono::milliseconds timeout) : timeout_(timeout) {}

    // A new session with an unguessable id in the usual "n.n.n" shape.
    std::shared_ptr<Session> create();

    // The live session of that id, renewed; nothing when unknown or expired.
    std::shared_ptr<Session> find(const std::string& id);

    // Marks the session as used now (a call ends).
    void touch(Session& s);

    // Milliseconds left before the session expires.
    std::int64_t remaining_ms(const Session& s) const;

    // Removes expired sessions; returns how many were removed.
    std::size_t sweep();

    // Ends every session: their ids answer as expired from now on.
    void clear();

    std::size_t size() const;
    std::chrono::milliseconds timeout() const { return timeout_; }

  private:
    struct Shard {
        mutable std::mutex mutex;
        std::unordered_map<std::string, std::shared_ptr<Session>> sessions;
    };
    static constexpr std::size_t kShards = 32;

    bool expired(const Session& s, Clock::time_point now) const;
    Shard& shard_of(const std::string& id);

    const std::chrono::milliseconds timeout_;
    std::array<Shard, kShards> shards_;
};

// Three dot-separated decimal numbers drawn from the kernel's cryptographic source (96 bits).
std::string new_session_id();

}  // namespace quorvi::transport
