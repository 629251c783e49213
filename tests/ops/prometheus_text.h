#pragma once

#include <map>
#include <string>

namespace quorvi::test {

// A strict reader of the Prometheus text format as scrapers read it: every sample line is
// `name{label="value",...} value`, its family is declared by a TYPE line before its first
// sample and only once, no series repeats, counters end in _total, and each histogram's
// buckets grow with `le` up to +Inf, which equals its _count. Throws std::runtime_error
// naming the first line that breaks a rule.
struct PrometheusText {
    explicit PrometheusText(const std::string& text);

    // The value of a series as written ("name" or "name{a=\"b\"}"), 0 when absent.
    double value(const std::string& series) const;

    std::map<std::string, double> series;
    std::map<std::string, std::string> types;  // family name -> type
};

}  // namespace quorvi::test
