/*
 * Counts, method by method, what became of each call and renders the figures as JSON, HTML and
 * Prometheus text. The constructor makes one entry for each known method, and the recording
 * methods look the entry up and add to it, ignoring names they do not know. Only raw counts are
 * stored: totals_of() works out equal and different when a report is read, so noise learned late
 * also reclassifies earlier calls. Apart from the atomic seen counter, an entry's changing figures
 * are guarded by mutex_. The HTML is built from the JSON text, so the keys written by json() are
 * what html() depends on.
 */
#include "compare/report.h"

#include <ctime>

#include <nlohmann/json.hpp>

namespace quorvi::compare {

struct Sample {
    std::string request, where, primary, candidate;
};

// What is kept for one differing field. The count goes on growing after the samples have reached
// their limit, so calls may be far larger than the number of samples.
struct FieldEntry {
    std::uint64_t calls = 0;
    std::vector<Sample> samples;
};

// The raw figures of one method. The atomic makes an entry impossible to copy or move, which is
// why entries are held by pointer.
struct Report::Entry {
    std::string kind;
    // Raised without the mutex, unlike the counters below, so a reader holding the lock may still
    // see it ahead of them.
    std::atomic<std::uint64_t> seen{0};
    std::uint64_t compared = 0;
    // Indexed by the numeric value of Skip, in the order of kSkipNames. A further reason needs a
    // larger array, a name there, a wider loop in json() and a line in prometheus().
    std::uint64_t skipped[4] = {};
    // Index 0 is the primary and 1 the candidate, as in kSideNames; last_failure uses the same
    // index and keeps only the latest reason.
    std::uint64_t failed[2] = {};
    std::string last_failure[2];
    std::uint64_t noise_probes = 0;
    std::set<std::string> noise;
    // The set of fields each differing call differed in, counted: whether a call was different
    // or equal but for noise is decided when the report is read, by the noise known then.
    std::map<std::set<std::string>, std::uint64_t> patterns;
    std::uint64_t patterns_beyond = 0;  // differing calls whose pattern found no room
    std::map<std::string, FieldEntry> fields;
};

namespace {

// Formats a time in UTC to the second. gmtime_r fills the caller's own tm, so concurrent reports
// do not share a buffer as they would with gmtime. With a four-digit year the text takes 20
// characters and the terminator, which fits in buf.
std::string utc_text(std::chrono::system_clock::time_point t) {
    const std::time_t tt = std::chrono::system_clock::to_time_t(t);
    std::tm tm{};
    gmtime_r(&tt, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

const char* const kSkipNames[] = {"write", "work_table", "load", "session"};
const char* const kSideNames[] = {"primary", "candidate"};

// Makes text fit to stand in element content or between double quotes. Working character by
// character keeps an ampersand added by one replacement from being escaped again: a<b becomes
// a&lt;b, not a&amp;lt;b.
std::string html_escape(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Escapes a label value for the Prometheus text format, where a backslash, a double quote and a
// newline need a backslash before them. A raw newline would end the sample line early, so it is
// written as a backslash and the letter n.
std::string prometheus_label(std::string_view s) {
    std::string out;
    for (char c : s) {
        if (c == '\\' || c == '"') out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out;
}

}  // namespace

// Fills the map once, and no other method here adds or removes entries. That lets find() run
// without the lock, and the pointers it returns stay valid as long as the report does.
Report::Report(const std::map<std::string, std::string, std::less<>>& kinds, ReportLimits limits)
    : limits_(limits), started_(std::chrono::system_clock::now()) {
    for (const auto& [name, kind] : kinds) {
        auto e = std::make_unique<Entry>();
        e->kind = kind;
        entries_.emplace(name, std::move(e));
    }
}

// Defined here because destroying the owned entries needs the complete Entry type, which the
// header only declares.
Report::~Report() = default;

// Takes no lock, so it may be called before the mutex is taken or while it is held. The entry
// stays owned by the report, and null means an unknown method.
Report::Entry* Report::find(std::string_view method) const {
    const auto it = entries_.find(method);
    return it == entries_.end() ? nullptr : it->second.get();
}

// Returns whether the method is known; an unknown name is counted nowhere in the report. Relaxed
// order is enough because the counter publishes no other data.
bool Report::seen(std::string_view method) {
    Entry* e = find(method);
    if (e == nullptr) return false;
    e->seen.fetch_add(1, std::memory_order_relaxed);
    return true;
}

void Report::skipped(std::string_view method, Skip why) {
    Entry* e = find(method);
    if (e == nullptr) return;
    std::lock_guard lock(mutex_);
    ++e->skipped[static_cast<unsigned>(why)];
}

void Report::failed(std::string_view method, Side side, std::string why) {
    Entry* e = find(method);
    if (e == nullptr) return;
    std::lock_guard lock(mutex_);
    ++e->failed[static_cast<unsigned>(side)];
    e->last_failure[static_cast<unsigned>(side)] = std::move(why);
}

// Records one finished comparison. An equal one raises only the compared count; a differing one
// also adds to its pattern, to its fields and perhaps to the samples. Each of these has its own
// limit, so memory stays bounded while the totals still account for every call.
void Report::compared(std::string_view method, const Comparison& c, const std::string& request) {
    Entry* e = find(method);
    if (e == nullptr) return;
    std::lock_guard lock(mutex_);
    ++e->compared;
    if (c.equal()) return;
    // A pattern already known goes on counting when the map is full; only a new one falls through
    // to patterns_beyond. With a limit of 2 and {a} and {b} stored, another {a} is counted under
    // its pattern, but a first {a, b} is counted as beyond.
    if (auto it = e->patterns.find(c.fields); it != e->patterns.end())
        ++it->second;
    else if (e->patterns.size() < limits_.patterns_per_method)
        e->patterns.emplace(c.fields, 1);
    else
        ++e->patterns_beyond;
    for (const auto& field : c.fields) {
        auto it = e->fields.find(field);
        if (it == e->fields.end()) {
            // Fields already known still count once the limit is reached; only new names are
            // dropped. The call itself is not lost, as its pattern was counted above.
            if (e->fields.size() >= limits_.fields_per_method) continue;
            it = e->fields.emplace(field, FieldEntry{}).first;
        }
        ++it->second.calls;
    }
    // A field's first samples, each with the first of its differences in this answer.
    for (const auto& d : c.differences) {
        // A field turned away by the limit above has no entry, so its differences give no samples.
        auto it = e->fields.find(d.field);
        if (it == e->fields.end() || it->second.samples.size() >= limits_.samples_per_field)
            continue;
        // One answer may differ in the same field at several places, and the request just stored
        // marks the later ones as belonging to it. A following call with the same request text
        // adds no second sample for the field either.
        if (!it->second.samples.empty() && it->second.samples.back().request == request) continue;
        it->second.samples.push_back({request, d.where, d.primary, d.candidate});
    }
}

// Adds the fields of this comparison to the method's noise. Patterns and fields already recorded
// are left as they are; the new noise takes effect at the next reading. Once the noise set is
// full, further fields are dropped and go on counting as real differences.
void Report::noise_probe(std::string_view method, const Comparison& c) {
    Entry* e = find(method);
    if (e == nullptr) return;
    std::lock_guard lock(mutex_);
    ++e->noise_probes;
    for (const auto& field : c.fields) {
        if (e->noise.size() < limits_.noise_fields_per_method) e->noise.insert(field);
    }
}

// Sorts the differing calls by the noise known now; the caller must hold mutex_. A pattern is a
// real difference if at least one of its fields is not noise. For example, with 10 compared, {a} 3
// times, {a, b} twice and a as noise, different is 2, noise_only 3 and equal 8.
MethodTotals Report::totals_of(const Entry& e) const {
    MethodTotals t;
    t.seen = e.seen.load(std::memory_order_relaxed);
    t.compared = e.compared;
    for (const auto& [fields, calls] : e.patterns) {
        bool real = false;
        for (const auto& f : fields) real = real || !e.noise.contains(f);
        (real ? t.different : t.noise_only) += calls;
    }
    // The fields of these calls were not kept, so they cannot be tested against the noise and
    // count as different.
    t.different += e.patterns_beyond;
    // Equal includes the calls that differed only in noise, so noise_only is a part of it and must
    // not be added to it.
    t.equal = t.compared - t.different;
    for (auto s : e.skipped) t.skipped += s;
    for (auto f : e.failed) t.failed += f;
    return t;
}

// An empty name asks for the sum over all the methods; an unknown one gives zeros.
MethodTotals Report::totals(std::string_view method) const {
    std::lock_guard lock(mutex_);
    if (!method.empty()) {
        const Entry* e = find(method);
        return e == nullptr ? MethodTotals{} : totals_of(*e);
    }
    MethodTotals all;
    for (const auto& [name, e] : entries_) {
        const MethodTotals t = totals_of(*e);
        all.seen += t.seen;
        all.compared += t.compared;
        all.equal += t.equal;
        all.different += t.different;
        all.noise_only += t.noise_only;
        all.skipped += t.skipped;
        all.failed += t.failed;
    }
    return all;
}

std::set<std::string> Report::noise_fields(std::string_view method) const {
    std::lock_guard lock(mutex_);
    const Entry* e = find(method);
    return e == nullptr ? std::set<std::string>{} : e->noise;
}

// Renders the whole report as one JSON document. The lock is held from the first entry read until
// the text is made, so recording calls that need the mutex wait meanwhile.
std::string Report::json(const ProxyFigures& p) const {
    nlohmann::ordered_json out;
    out["started"] = utc_text(started_);
    out["written"] = utc_text(std::chrono::system_clock::now());
    out["primary"] = p.primary;
    out["candidate"] = p.candidate;
    out["mirror_writes"] = p.mirror_writes;
    out["candidate_writable"] = p.candidate_writable;
    out["queued"] = p.queued;
    out["queue_limit"] = p.queue_limit;
    out["other_requests"] = p.other_requests;
    MethodTotals all;
    auto methods = nlohmann::ordered_json::array();
    std::lock_guard lock(mutex_);
    for (const auto& [name, e] : entries_) {
        const MethodTotals t = totals_of(*e);
        // Methods without traffic are left out to keep the report short. The totals are summed
        // after this test, so they cover just the methods listed.
        if (t.seen == 0 && t.compared == 0) continue;
        all.seen += t.seen;
        all.compared += t.compared;
        all.equal += t.equal;
        all.different += t.different;
        all.skipped += t.skipped;
        all.failed += t.failed;
        nlohmann::ordered_json m;
        m["method"] = name;
        m["kind"] = e->kind;
        m["seen"] = t.seen;
        m["compared"] = t.compared;
        m["equal"] = t.equal;
        m["different"] = t.different;
        m["equal_but_noise"] = t.noise_only;
        for (unsigned i = 0; i < 4; ++i) m["skipped"][kSkipNames[i]] = e->skipped[i];
        for (unsigned i = 0; i < 2; ++i) {
            m["failed"][kSideNames[i]] = e->failed[i];
            // The key is present only when a reason was recorded, so a reader must not count on
            // finding last_primary or last_candidate.
            if (!e->last_failure[i].empty())
                m["failed"][std::string("last_") + kSideNames[i]] = e->last_failure[i];
        }
        m["noise_probes"] = e->noise_probes;
        m["noise_fields"] = e->noise;
        auto diffs = nlohmann::ordered_json::array();
        for (const auto& [field, f] : e->fields) {
            // The calls and samples of a field that has since turned out to be noise stay in the
            // entry but are not shown; its name appears under noise_fields instead.
            if (e->noise.contains(field)) continue;
            nlohmann::ordered_json d;
            d["field"] = field;
            d["calls"] = f.calls;
            auto samples = nlohmann::ordered_json::array();
            for (const auto& s : f.samples) {
                // A braced list whose items are all pairs beginning with a string becomes a JSON
                // object, so each sample is an object with four keys.
                samples.push_back({{"request", s.request},
                                   {"where", s.where},
                                   {"primary", s.primary},
                                   {"candidate", s.candidate}});
            }
            d["samples"] = std::move(samples);
            diffs.push_back(std::move(d));
        }
        m["differences"] = std::move(diffs);
        methods.push_back(std::move(m));
    }
    out["totals"] = {{"seen", all.seen},       {"compared", all.compared},
                     {"equal", all.equal},     {"different", all.different},
                     {"skipped", all.skipped}, {"failed", all.failed}};
    out["methods"] = std::move(methods);
    // Text from the traffic may hold any byte: what is not UTF-8 is replaced, not refused.
    return out.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// Parses the output of json() rather than reading the entries, so both forms follow the same rules
// and bytes that are not UTF-8 have already been replaced. json() takes the mutex itself, so this
// method must not be called with it held. The document is const, and looking up an absent key in
// it is undefined: a key renamed in json() must be renamed here too.
std::string Report::html(const ProxyFigures& p) const {
    const auto doc = nlohmann::ordered_json::parse(json(p));
    const auto& totals = doc["totals"];
    std::string h =
        "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
        "<title>Comparison of the primary and the candidate</title><style>"
        "body{font-family:sans-serif;margin:1.5em;color:#222}"
        "table{border-collapse:collapse;margin:.5em 0}"
        "td,th{border:1px solid #ccc;padding:.2em .5em;text-align:right}"
        "td:first-child,th:first-child{text-align:left}"
        "tr.different td{background:#fde2e2}tr.failed td{background:#fff3cd}"
        "pre{white-space:pre-wrap;margin:0}.field{margin:.8em 0 .2em 0;font-weight:bold}"
        "</style></head><body>\n<h1>Comparison of the primary and the candidate</h1>\n<p>";
    h += "Primary <code>" + html_escape(doc["primary"].get<std::string>()) +
         "</code>, candidate <code>" + html_escape(doc["candidate"].get<std::string>()) +
         "</code>. Since " + doc["started"].get<std::string>() + ", written " +
         doc["written"].get<std::string>() + ". Writes " +
         (doc["mirror_writes"].get<bool>() ? "mirrored to the candidate"
                                           : "sent to the primary only") +
         ".</p>\n<p id=\"totals\">";
    for (const auto& [k, v] : totals.items()) h += k + " <b>" + v.dump() + "</b> ";
    h += "</p>\n<table id=\"methods\"><tr><th>method</th><th>kind</th><th>seen</th><th>compared"
         "</th><th>equal</th><th>different</th><th>skipped</th><th>failed</th></tr>\n";
    for (const auto& m : doc["methods"]) {
        std::uint64_t skipped = 0, failed = 0;
        for (const auto& [k, v] : m["skipped"].items()) skipped += v.get<std::uint64_t>();
        // Read by name, not summed over the items as the skipped counts are, because this object
        // may also hold the last_ texts, which cannot be read as numbers.
        failed = m["failed"]["primary"].get<std::uint64_t>() +
                 m["failed"]["candidate"].get<std::uint64_t>();
        // Differences take precedence over failures in the row's colour; a method with both is
        // marked different.
        const char* cls = m["different"].get<std::uint64_t>() > 0 ? "different"
                          : failed > 0                            ? "failed"
                                                                  : "";
        h += std::string("<tr class=\"") + cls + "\"><td>" +
             html_escape(m["method"].get<std::string>()) + "</td><td>" +
             html_escape(m["kind"].get<std::string>()) + "</td><td>" + m["seen"].dump() +
             "</td><td>" + m["compared"].dump() + "</td><td>" + m["equal"].dump() + "</td><td>" +
             m["different"].dump() + "</td><td>" + std::to_string(skipped) + "</td><td>" +
             std::to_string(failed) + "</td></tr>\n";
    }
    h += "</table>\n";
    for (const auto& m : doc["methods"]) {
        // A method with neither differences nor noise has its row in the table above but no
        // section of its own.
        if (m["differences"].empty() && m["noise_fields"].empty()) continue;
        h += "<h2>" + html_escape(m["method"].get<std::string>()) + "</h2>\n";
        if (!m["noise_fields"].empty()) {
            h += "<p>Noise (differs between two answers of the primary):";
            for (const auto& f : m["noise_fields"])
                h += " <code>" + html_escape(f.get<std::string>()) + "</code>";
            h += "</p>\n";
        }
        for (const auto& d : m["differences"]) {
            h += "<div class=\"field\">" + html_escape(d["field"].get<std::string>()) + ": " +
                 d["calls"].dump() +
                 " calls</div>\n<table><tr><th>request</th><th>where</th>"
                 "<th>primary</th><th>candidate</th></tr>\n";
            for (const auto& s : d["samples"]) {
                h += "<tr><td><pre>" + html_escape(s["request"].get<std::string>()) +
                     "</pre></td><td>" + html_escape(s["where"].get<std::string>()) +
                     "</td><td><pre>" + html_escape(s["primary"].get<std::string>()) +
                     "</pre></td><td><pre>" + html_escape(s["candidate"].get<std::string>()) +
                     "</pre></td></tr>\n";
            }
            h += "</table>\n";
        }
    }
    h += "</body></html>\n";
    return h;
}

// Renders the figures in the Prometheus text format, using the same totals and the same test for
// listed methods as json(). The outcomes overlap: compared is the sum of equal and different, so
// adding up all the outcomes of a method counts calls more than once.
std::string Report::prometheus(const ProxyFigures& p) const {
    std::string out;
    out +=
        "# HELP quorvi_compare_calls_total Calls through the comparing proxy by method and "
        "outcome.\n# TYPE quorvi_compare_calls_total counter\n";
    {
        // The inner block releases the mutex once the entries are read; the figures appended after
        // it come from the caller's p.
        std::lock_guard lock(mutex_);
        for (const auto& [name, e] : entries_) {
            const MethodTotals t = totals_of(*e);
            if (t.seen == 0 && t.compared == 0) continue;
            // The start of the line is the same for all outcomes of a method, so the name is
            // escaped once; the loop below adds the outcome, the closing quote and brace, and the
            // number.
            const std::string label =
                "quorvi_compare_calls_total{method=\"" + prometheus_label(name) + "\",outcome=\"";
            const std::pair<const char*, std::uint64_t> figures[] = {
                {"seen", t.seen},
                {"compared", t.compared},
                {"equal", t.equal},
                {"different", t.different},
                {"skipped_write", e->skipped[0]},
                {"skipped_work_table", e->skipped[1]},
                {"skipped_load", e->skipped[2]},
                {"skipped_session", e->skipped[3]},
                {"failed_primary", e->failed[0]},
                {"failed_candidate", e->failed[1]}};
            for (const auto& [outcome, n] : figures)
                out += label + outcome + "\"} " + std::to_string(n) + "\n";
        }
    }
    out +=
        "# HELP quorvi_compare_queued Comparisons waiting for the candidate.\n"
        "# TYPE quorvi_compare_queued gauge\nquorvi_compare_queued " +
        std::to_string(p.queued) +
        "\n# HELP quorvi_compare_queue_limit Comparisons that may wait at most.\n"
        "# TYPE quorvi_compare_queue_limit gauge\nquorvi_compare_queue_limit " +
        std::to_string(p.queue_limit) +
        "\n# HELP quorvi_compare_other_requests_total Requests that named no published "
        "method.\n# TYPE quorvi_compare_other_requests_total counter\n"
        "quorvi_compare_other_requests_total " +
        std::to_string(p.other_requests) + "\n";
    return out;
}

}  // namespace quorvi::compare
