#pragma once

// What the comparison found, method by method: calls seen, compared, equal, different, skipped
// and failed, the fields learned as noise, and for each field that differs the first few calls
// with their request and both values. Bounded whatever the traffic: a fixed number of fields,
// samples and difference patterns per method, the rest only counted. Safe across threads.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "compare/answer_diff.h"

namespace quorvi::compare {

enum class Skip : std::uint8_t {
    Write,      // a write, not mirrored
    WorkTable,  // a read through a work table, and the candidate's database takes no writes
    Load,       // dropped: the comparison queue was full
    Session,    // the client's session had expired at the primary
};

enum class Side : std::uint8_t { Primary, Candidate };

struct ReportLimits {
    std::size_t fields_per_method = 32;
    std::size_t samples_per_field = 3;
    std::size_t patterns_per_method = 64;
    std::size_t noise_fields_per_method = 64;
};

// What the report says about the proxy itself, given when it is rendered.
struct ProxyFigures {
    std::string primary;
    std::string candidate;
    bool mirror_writes = false;
    bool candidate_writable = false;
    std::uint64_t queued = 0;  // comparisons waiting now
    std::uint64_t queue_limit = 0;
    std::uint64_t other_requests = 0;  // requests that named no published method
};

struct MethodTotals {
    std::uint64_t seen = 0, compared = 0, equal = 0, different = 0, noise_only = 0;
    std::uint64_t skipped = 0, failed = 0;
};

class Report {
  public:
    // `kinds` names every method the proxy may see, with its kind's text.
    Report(const std::map<std::string, std::string, std::less<>>& kinds, ReportLimits limits = {});
    ~Report();

    // Lock-free: counted on the listener's threads. False for a name that is not a method.
    bool seen(std::string_view method);
    void skipped(std::string_view method, Skip why);
    void failed(std::string_view method, Side side, std::string why);
    // A comparison of the primary's answer with the candidate's; `request` (the method and its
    // arguments, secrets masked) is kept only with a difference's sample.
    void compared(std::string_view method, const Comparison& c, const std::string& request);
    // Two answers of the primary to the same call: what differs between them is noise.
    void noise_probe(std::string_view method, const Comparison& c);

    MethodTotals totals(std::string_view method) const;  // "" for all methods together
    std::set<std::string> noise_fields(std::string_view method) const;

    std::string json(const ProxyFigures& p) const;
    std::string html(const ProxyFigures& p) const;  // one page, no script, no outside resource
    std::string prometheus(const ProxyFigures& p) const;

    struct Entry;

  private:
    Entry* find(std::string_view method) const;
    MethodTotals totals_of(const Entry& e) const;  // under mutex_

    const ReportLimits limits_;
    const std::chrono::system_clock::time_point started_;
    std::map<std::string, std::unique_ptr<Entry>, std::less<>> entries_;
    mutable std::mutex mutex_;  // guards every Entry member but `seen`
};

}  // namespace quorvi::compare
