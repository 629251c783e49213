/*
 * Replays calls the primary has answered on the candidate and reports how the answers differ.
 * `wanted` picks by the method's kind, `offer` reserves room and queues the call by session, and a
 * worker's `run` passes it to `compare`, which also maps the sessions. Some compared reads then
 * wait in `probes_`, from which one thread asks the primary again to learn noise. Each worker's
 * mutex guards its queue, `probe_mutex_` guards the probes, their counts and `quitting_`, and
 * atomics bound the load. The method table and the report are held by reference and must outlive
 * the object.
 */
#include "compare/shadow.h"

#include <functional>

#include <nlohmann/json.hpp>

#include "ops/logger.h"
#include "transport/rest_target.h"

namespace quorvi::compare {
namespace {

using transport::MethodKind;

constexpr std::chrono::milliseconds kDownPause{1000};

// A 403 alone may be another refusal, so the quoted name must be in the body too. The body is
// searched as text, which spares a JSON parse on each call.
bool expired_answer(unsigned status, const std::string& body) {
    return status == 403 && body.find("\"SessionExpired\"") != std::string::npos;
}

bool session_key(std::string_view key) {
    return key == "sid" || key == "SESSIONID";
}

// The target with its sid or SESSIONID set to `session`, or left out when it is empty.
std::string with_session(const std::string& target, const std::string& session) {
    // Other items keep their order and text. With session "9", "/m?sid=1&x=2" becomes
    // "/m?sid=9&x=2"; with an empty one it becomes "/m?x=2". A target that names no session gets
    // none added here.
    const auto q = target.find('?');
    if (q == std::string::npos) return target;
    std::string out = target.substr(0, q);
    std::string_view query = std::string_view(target).substr(q + 1);
    bool first = true;
    while (!query.empty()) {
        const auto amp = query.find('&');
        const std::string_view item = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        const std::string_view key = item.substr(0, item.find('='));
        std::string kept(item);
        if (session_key(key)) {
            if (session.empty()) continue;
            kept = std::string(key) + "=" + session;
        }
        // The separator depends on what was kept, not on the item's position, so dropping the
        // first item still leaves a "?" in front of the next.
        out += first ? "?" : "&";
        out += kept;
        first = false;
    }
    return out;
}

// Keeps samples short: an object is only named, and other values are cut after 120 bytes. Invalid
// UTF-8 is replaced because `dump` would otherwise throw on it.
std::string argument_text(const nlohmann::ordered_json& v) {
    if (v.is_object()) return "(dataset list)";
    std::string s = v.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    if (s.size() > 120) s = s.substr(0, 120) + "...";
    return s;
}

}  // namespace

MethodTable method_table_of(const transport::Registry& registry) {
    MethodTable table;
    for (const auto& name : registry.names()) {
        const auto* method = registry.find(name);
        // The false is `rows_unordered`: a method's row order counts as a difference unless the
        // table's owner changes the entry.
        table.emplace(name, MethodInfo{method->kind, method->params, false});
    }
    return table;
}

std::string request_session(const std::string& target, const std::string& pragma) {
    if (auto s = transport::session_from_pragma(pragma)) return *s;
    const auto q = target.find('?');
    if (q == std::string::npos) return {};
    if (auto s = transport::parse_rest_target("GET", target).session) return *s;
    return {};
}

// --- SessionMap ---

std::optional<std::string> SessionMap::find(const std::string& primary) {
    std::lock_guard lock(mutex_);
    const auto it = items_.find(primary);
    if (it == items_.end()) return std::nullopt;
    // Moves the node to the front without copying it. `splice` leaves list iterators valid, so the
    // item's `at` still points to its own node.
    order_.splice(order_.begin(), order_, it->second.at);
    return it->second.other;
}

void SessionMap::set(const std::string& primary, std::string other) {
    std::lock_guard lock(mutex_);
    if (auto it = items_.find(primary); it != items_.end()) {
        it->second.other = std::move(other);
        order_.splice(order_.begin(), order_, it->second.at);
        return;
    }
    order_.push_front(primary);
    items_.emplace(primary, Item{std::move(other), order_.begin()});
    // The new entry is at the front, so the least recently used goes first. The key is read from
    // the list before its node is popped. With a capacity of 0 the new entry itself goes at once,
    // and nothing is remembered.
    while (items_.size() > capacity_) {
        items_.erase(order_.back());
        order_.pop_back();
    }
}

void SessionMap::forget(const std::string& primary) {
    std::lock_guard lock(mutex_);
    const auto it = items_.find(primary);
    if (it == items_.end()) return;
    order_.erase(it->second.at);
    items_.erase(it);
}

std::size_t SessionMap::size() const {
    std::lock_guard lock(mutex_);
    return items_.size();
}

// --- Shadow ---

struct Shadow::Worker {
    Worker(const Endpoint& where, std::chrono::milliseconds timeout) : candidate(where, timeout) {}
    // Guards `calls` and `quitting` only. The connection and the down state below are used by the
    // worker's own thread alone and need no lock.
    std::mutex mutex;
    std::condition_variable cv;
    std::deque<ShadowCall> calls;
    bool quitting = false;
    Upstream candidate;
    // After the candidate refused a connection, calls are counted as failed without trying
    // until then: a candidate that is down costs the proxy nothing while it stays down.
    std::chrono::steady_clock::time_point down_until{};
    std::string down_reason;
    std::thread thread;
};

Shadow::Shadow(ShadowSettings settings, const MethodTable& methods, Report& report)
    : settings_(std::move(settings)),
      methods_(methods),
      report_(report),
      candidate_sessions_(settings_.sessions),
      probe_sessions_(settings_.sessions) {
    // At least one worker is needed, since `offer` takes the session's hash modulo their number.
    const unsigned n = settings_.workers == 0 ? 1 : settings_.workers;
    for (unsigned i = 0; i < n; ++i) {
        workers_.push_back(
            std::make_unique<Worker>(settings_.candidate, settings_.candidate_timeout));
    }
    // Each thread gets a reference to its Worker on the heap, which stays in place until the
    // destructor has joined the thread.
    for (auto& w : workers_) w->thread = std::thread([this, &w = *w] { run(w); });
    probe_thread_ = std::thread([this] { probe_loop(); });
}

Shadow::~Shadow() {
    // All threads are told to stop before the first join, so they wind down side by side. The
    // flags are set under the mutex their waiters use; otherwise a thread between its check and
    // its sleep could miss the wakeup. A worker in an exchange finishes that call first.
    for (auto& w : workers_) {
        {
            std::lock_guard lock(w->mutex);
            w->quitting = true;
        }
        w->cv.notify_all();
    }
    {
        std::lock_guard lock(probe_mutex_);
        quitting_ = true;
    }
    probe_cv_.notify_all();
    for (auto& w : workers_) w->thread.join();
    probe_thread_.join();
}

bool Shadow::wanted(std::string_view method, unsigned) {
    const auto it = methods_.find(method);
    // A name that is not in the table is turned away without being counted as skipped.
    if (it == methods_.end()) return false;
    switch (it->second.kind) {
        case MethodKind::Read:
            return true;
        case MethodKind::ReadWorkTable:
            if (settings_.candidate_writable || settings_.mirror_writes) return true;
            report_.skipped(method, Skip::WorkTable);
            return false;
        case MethodKind::Write:
        // A method whose kind is not stated is treated as a write, so it reaches the candidate
        // only when writes are mirrored.
        case MethodKind::Unstated:
            break;
    }
    if (settings_.mirror_writes) return true;
    report_.skipped(method, Skip::Write);
    return false;
}

void Shadow::offer(ShadowCall call) {
    std::string session = request_session(call.target, call.pragma);
    if (session.empty()) session = transport::session_from_pragma(call.answer_pragma).value_or("");
    // Taken before the call is moved into the queue, because the refund below and the worker's own
    // subtraction must both match it.
    const std::size_t bytes = call.bytes();
    // Room is reserved first, so that no burst of offers together overshoots the bounds.
    const bool room = queued_.fetch_add(1) < settings_.queue_limit;
    // `fetch_add` returns the count before the addition. With a limit of 1000 the call that finds
    // 999 waiting gets in and the next is refused. Both reservations are made before either is
    // judged, so a refusal takes back both.
    const bool bytes_room = queued_bytes_.fetch_add(bytes) + bytes <= settings_.queue_bytes;
    if (!room || !bytes_room) {
        queued_.fetch_sub(1);
        queued_bytes_.fetch_sub(bytes);
        report_.skipped(call.method, Skip::Load);
        return;
    }
    // One session's calls go to one worker, which replays them in their order.
    Worker& w = *workers_[std::hash<std::string>{}(session) % workers_.size()];
    {
        std::lock_guard lock(w.mutex);
        w.calls.push_back(std::move(call));
    }
    w.cv.notify_one();
}

std::size_t Shadow::queued() const {
    return queued_.load();
}

bool Shadow::drain(std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    // Probes are not waited for, as neither counter includes them.
    while (queued_.load() != 0 || busy_.load() != 0) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void Shadow::run(Worker& w) {
    for (;;) {
        ShadowCall call;
        {
            std::unique_lock lock(w.mutex);
            w.cv.wait(lock, [&] { return w.quitting || !w.calls.empty(); });
            // Checked before the queue, so calls still waiting at shutdown are dropped rather than
            // replayed.
            if (w.quitting) return;
            call = std::move(w.calls.front());
            w.calls.pop_front();
            // Raised before `queued_` falls. In the other order `drain` could see both at zero
            // while this call is in hand.
            ++busy_;
            queued_.fetch_sub(1);
            queued_bytes_.fetch_sub(call.bytes());
        }
        // Runs outside the lock, so that `offer` can add calls during a slow exchange.
        compare(w, call);
        --busy_;
    }
}

// Lists the path's arguments, then the body's, and names them by position from `info`; a value
// past the last parameter stands without a name. A POST of {"_parameters":[1,"x"]} to M with
// parameters id and text gives `POST M(id=1, text="x")`.
std::string Shadow::request_text(const ShadowCall& call, const MethodInfo* info) const {
    const auto t = transport::parse_rest_target(call.verb, call.target);
    std::vector<std::string> values;
    for (const auto& a : t.path_args) values.push_back(argument_text(nlohmann::ordered_json(a)));
    if (!call.body.empty()) {
        // The false turns off exceptions: a malformed body yields a discarded value, which is
        // noted in the text instead.
        const auto body = nlohmann::ordered_json::parse(call.body, nullptr, false);
        if (body.is_discarded()) {
            values.push_back("(a body that is not JSON)");
        } else if (body.is_object() && body.size() == 1 && body.contains("_parameters") &&
                   body["_parameters"].is_array()) {
            for (const auto& v : body["_parameters"]) values.push_back(argument_text(v));
        } else {
            values.push_back(argument_text(body));
        }
    }
    std::string out = call.verb + " " + call.method + "(";
    for (std::size_t i = 0; i < values.size(); ++i) {
        const bool named = info != nullptr && i < info->params.size();
        if (i) out += ", ";
        if (named) out += info->params[i].name + "=";
        out += named && is_secret_name(info->params[i].name) ? "***" : values[i];
    }
    return out + ")";
}

bool Shadow::probe_wanted(const std::string& method) {
    if (settings_.noise_delay.count() == 0 && settings_.noise_first == 0 &&
        settings_.noise_every == 0)
        return false;
    std::lock_guard lock(probe_mutex_);
    auto it = probe_counts_.find(method);
    if (it == probe_counts_.end()) it = probe_counts_.emplace(method, 0).first;
    // Counts from 0 for each method. With `noise_first` 3 and `noise_every` 20, calls 0, 1 and 2
    // are probed, then 22, since (22 - 3) % 20 is 19, then 42.
    const std::uint64_t n = it->second++;
    if (n < settings_.noise_first) return true;
    return settings_.noise_every != 0 &&
           (n - settings_.noise_first) % settings_.noise_every == settings_.noise_every - 1;
}

void Shadow::compare(Worker& w, ShadowCall& call) {
    const auto info_it = methods_.find(call.method);
    const MethodInfo* info = info_it == methods_.end() ? nullptr : &info_it->second;
    // The primary did no work for an expired session, so there is no result to compare.
    if (expired_answer(call.status, call.answer_body)) {
        report_.skipped(call.method, Skip::Session);
        return;
    }
    std::string primary_session = request_session(call.target, call.pragma);
    if (primary_session.empty())
        primary_session = transport::session_from_pragma(call.answer_pragma).value_or("");

    const auto now = std::chrono::steady_clock::now();
    if (now < w.down_until) {
        report_.failed(call.method, Side::Candidate, w.down_reason);
        return;
    }
    UpstreamRequest req{call.verb, {}, {}, call.content_type, call.body};
    UpstreamReply reply;
    try {
        // Runs at most twice. If the candidate calls the mapped session expired, the second
        // attempt finds no mapping and goes out without a session.
        for (int attempt = 0;; ++attempt) {
            std::optional<std::string> mine;
            if (!primary_session.empty()) mine = candidate_sessions_.find(primary_session);
            req.target = with_session(call.target, mine.value_or(""));
            req.pragma = mine ? "dssession=" + *mine : "";
            reply = w.candidate.exchange(req);
            // The candidate restarted, or forgot the session: a new one stands for it.
            if (mine && attempt == 0 && expired_answer(reply.status, reply.body)) {
                candidate_sessions_.forget(primary_session);
                continue;
            }
            break;
        }
    } catch (const UpstreamError& e) {
        // Only an unreachable candidate starts the pause, and only for this worker. Other errors
        // fail this one call.
        if (e.unreachable()) {
            w.down_until = now + kDownPause;
            w.down_reason = e.what();
        }
        report_.failed(call.method, Side::Candidate, e.what());
        return;
    }
    // When only the primary gave a method's answer, the candidate failed rather than differed.
    // When neither did, the two are still compared.
    if (!is_method_answer(reply.body) && is_method_answer(call.answer_body)) {
        report_.failed(call.method, Side::Candidate,
                       "answered " + std::to_string(reply.status) +
                           " with a body that is no "
                           "method's answer");
        return;
    }
    if (!primary_session.empty()) {
        // Stored after each exchange that names a session, so the client's next call, which comes
        // to this same worker, finds it.
        if (auto s = transport::session_from_pragma(reply.pragma))
            candidate_sessions_.set(primary_session, *s);
    }
    CompareRules rules;
    rules.rows_unordered = info != nullptr && info->rows_unordered;
    const Comparison c =
        compare_answers({call.status, call.answer_body}, {reply.status, reply.body}, rules);
    // The request's text is built only for a difference, which spares equal calls the parsing.
    report_.compared(call.method, c, c.equal() ? std::string() : request_text(call, info));
    if (settings_.log_calls) {
        ops::log(
            ops::LogLevel::Info,
            "compared method=" + call.method +
                (c.equal() ? " equal" : " different fields=" + std::to_string(c.fields.size())));
    }
    // Only plain reads are asked twice, as repeating others could change data. `probe_wanted`
    // comes last because asking it advances the method's count.
    if (info == nullptr || info->kind != MethodKind::Read || !probe_wanted(call.method)) return;
    std::lock_guard lock(probe_mutex_);
    if (probes_.size() >= settings_.noise_queue_limit) return;
    // The time is taken under the lock and the delay is the same for all, so the queue stays
    // sorted by due time. The call is moved away and must not be used after this.
    probes_.push_back({std::chrono::steady_clock::now() + settings_.noise_delay, std::move(call)});
    probe_cv_.notify_all();
}

void Shadow::probe_loop() {
    // Probes have their own connection and sessions, so they do not disturb the clients' sessions
    // on the primary.
    Upstream primary(settings_.primary, settings_.primary_timeout);
    std::unique_lock lock(probe_mutex_);
    for (;;) {
        probe_cv_.wait(lock, [&] { return quitting_ || !probes_.empty(); });
        if (quitting_) return;
        // Probes are queued in the order they fall due.
        const auto due = probes_.front().due;
        // The predicate looks at `quitting_` only: a new probe's notification wakes the thread but
        // does not end the wait early.
        if (probe_cv_.wait_until(lock, due, [&] { return quitting_; })) return;
        Probe p = std::move(probes_.front());
        probes_.pop_front();
        // Released during the exchange, or workers adding probes would wait for the primary. The
        // probe was moved out of the queue first, so it belongs to this thread.
        lock.unlock();
        const ShadowCall& call = p.call;
        std::string session = request_session(call.target, call.pragma);
        if (session.empty())
            session = transport::session_from_pragma(call.answer_pragma).value_or("");
        const std::optional<std::string> mine =
            session.empty() ? std::nullopt : probe_sessions_.find(session);
        UpstreamRequest req{call.verb, with_session(call.target, mine.value_or("")),
                            mine ? "dssession=" + *mine : "", call.content_type, call.body};
        try {
            const UpstreamReply reply = primary.exchange(req);
            if (!session.empty()) {
                if (auto s = transport::session_from_pragma(reply.pragma))
                    probe_sessions_.set(session, *s);
            }
            if (!expired_answer(reply.status, reply.body)) {
                report_.noise_probe(call.method, compare_answers({call.status, call.answer_body},
                                                                 {reply.status, reply.body}));
            }
        } catch (const UpstreamError&) {
            // The primary busy or gone: no second answer this time; its clients see the rest.
        }
        lock.lock();
    }
}

}  // namespace quorvi::compare
