/*
 * Checks a whole metrics text in one pass over its lines and keeps what it read for lookups. The
 * constructor does all the work: TYPE lines fill `types`, and each sample is matched, converted to
 * a number, stored in `series` and then traced back to its declared family. Samples of a histogram
 * also update a running state per label set, which is why the order of the lines matters. An
 * object that was constructed therefore passed every check, and `value` only looks up.
 */
#include "prometheus_text.h"

#include <cmath>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "std_regex.h"

namespace quorvi::test {
namespace {

// The groups used later are 1 for the name, 2 for the whole label block with its braces, and 5 for
// the value. Nothing may follow the value, so a sample with a timestamp is refused.
const std::regex kSample(
    R"(^([a-zA-Z_:][a-zA-Z0-9_:]*)(\{([a-zA-Z_][a-zA-Z0-9_]*="(?:\\.|[^"\\])*")(,[a-zA-Z_][a-zA-Z0-9_]*="(?:\\.|[^"\\])*")*\})? (\S+)$)");
const std::regex kType(
    R"(^# TYPE ([a-zA-Z_:][a-zA-Z0-9_:]*) (counter|gauge|histogram|summary|untyped)$)");
const std::regex kHelp(R"(^# HELP ([a-zA-Z_:][a-zA-Z0-9_:]*) .+$)");
const std::regex kLe(R"(le="([^"]*)\")");

double number(const std::string& text, const std::string& line) {
    if (text == "+Inf") return INFINITY;
    if (text == "-Inf") return -INFINITY;
    if (text == "NaN") return NAN;
    std::size_t used = 0;
    double v = 0;
    try {
        v = std::stod(text, &used);
    } catch (const std::exception&) {
        // Zero differs from the size of any non-empty text, so text that stod rejects ends in the
        // same throw as text it reads only in part, such as "12x".
        used = 0;
    }
    if (used != text.size()) throw std::runtime_error("not a number in: " + line);
    return v;
}

bool ends_with(const std::string& s, const std::string& tail) {
    // The size test must come first, as the subtraction would wrap for a string shorter than the
    // tail.
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

PrometheusText::PrometheusText(const std::string& text) {
    // std::getline returns a last line with or without its line feed, so this can only be noticed
    // here.
    if (text.empty() || text.back() != '\n') throw std::runtime_error("must end with a line feed");
    struct Histogram {
        // Starting values below any real one let the first bucket pass, even with a count of 0.
        double last_bucket = -1;
        double last_le = -INFINITY;
        std::optional<double> inf;
    };
    std::map<std::string, Histogram> histograms;  // by series without le
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::smatch m;
        if (line.starts_with("# TYPE")) {
            if (!std::regex_match(line, m, kType)) throw std::runtime_error("bad TYPE: " + line);
            if (!types.emplace(m[1], m[2]).second)
                throw std::runtime_error("TYPE given twice: " + line);
            if (m[2] == "counter" && !ends_with(m[1], "_total"))
                throw std::runtime_error("a counter not named _total: " + line);
            continue;
        }
        if (line.starts_with("# HELP")) {
            if (!std::regex_match(line, m, kHelp)) throw std::runtime_error("bad HELP: " + line);
            continue;
        }
        if (line.starts_with("#")) continue;
        if (!std::regex_match(line, m, kSample)) throw std::runtime_error("bad sample: " + line);
        const std::string name = m[1];
        const std::string labels = m[2];
        const double v = number(m[5], line);
        if (!series.emplace(name + labels, v).second)
            throw std::runtime_error("series repeated: " + line);
        // A suffix is cut off only if the rest was declared a histogram, so a counter or gauge
        // that happens to end in _count keeps its own name. Testing `contains` first keeps
        // operator[] from adding undeclared families to `types`.
        std::string family = name;
        for (const char* suffix : {"_bucket", "_sum", "_count"}) {
            const std::string base = name.substr(0, name.size() - std::string(suffix).size());
            if (ends_with(name, suffix) && types.contains(base) && types[base] == "histogram")
                family = base;
        }
        if (!types.contains(family)) throw std::runtime_error("sample before its TYPE: " + line);
        if (types[family] != "histogram") continue;
        if (family == name) throw std::runtime_error("a histogram sample without suffix: " + line);
        std::smatch le;
        std::string key = labels;
        if (ends_with(name, "_bucket")) {
            if (!std::regex_search(labels, le, kLe))
                throw std::runtime_error("a bucket without le: " + line);
            // Buckets of one histogram must share a key with its _count. `{method="a",le="0.1"}`
            // becomes `{method="a"}`, and `{le="0.1"}` becomes `{}`, which is cleared because a
            // _count without labels has an empty block.
            key = std::regex_replace(labels, std::regex(R"(,?le="[^"]*\")"), "");
            if (key == "{}") key.clear();
            Histogram& h = histograms[family + key];
            const double bound = number(le[1], line);
            // Bounds must strictly grow, but counts may repeat: buckets are cumulative, and one
            // that adds no calls equals the one before.
            if (bound <= h.last_le || v < h.last_bucket)
                throw std::runtime_error("buckets out of order: " + line);
            h.last_le = bound;
            h.last_bucket = v;
            if (std::isinf(bound)) h.inf = v;
        } else if (ends_with(name, "_count")) {
            const Histogram& h = histograms[family + key];
            // A _count that comes before its +Inf bucket finds `inf` empty and fails too.
            if (!h.inf || *h.inf != v)
                throw std::runtime_error("_count differs from the +Inf bucket: " + line);
        }
    }
}

double PrometheusText::value(const std::string& s) const {
    auto it = series.find(s);
    // Reading 0 for an absent series lets a test subtract before from after when the first call
    // creates the series. To prove that a series exists, ask `series` itself.
    return it == series.end() ? 0 : it->second;
}

}  // namespace quorvi::test
