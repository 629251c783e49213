#pragma once

// Two answers to the same call compared by what they mean, not by their bytes: the envelope's
// results one by one, a dataset list decoded (whatever its layout) into its datasets, their
// columns (name, type, size, flags) and their rows (state, values). Integers, currency and
// decimals compare exactly; floating-point values within a relative 1e-12, the room two
// correct computations of the same figure may take.

#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quorvi::compare {

struct Difference {
    // What differs, the same from call to call ("result[0].Q.PRECO"), so that it can be
    // counted and learned as noise.
    std::string field;
    std::string where;  // this call's place in the field ("row 3"), or ""
    std::string primary;
    std::string candidate;
};

struct CompareRules {
    // The method's rows come in no particular order: each side's rows are sorted before they
    // are paired.
    bool rows_unordered = false;
    std::size_t max_differences = 8;  // kept per answer; `fields` still names them all
};

struct Comparison {
    std::vector<Difference> differences;  // the first ones, in the answer's order
    std::set<std::string> fields;         // every field that differs
    bool equal() const { return fields.empty(); }
};

struct AnswerView {
    unsigned status = 0;
    std::string_view body;
};

Comparison compare_answers(const AnswerView& primary, const AnswerView& candidate,
                           const CompareRules& rules = {});

// Whether a body is an answer of the remote-method protocol at all (a JSON object with a
// result, an error or an expired session), rather than a proxy's or a web server's page.
bool is_method_answer(std::string_view body);

// A parameter or column whose values are never shown: its name speaks of a password.
bool is_secret_name(std::string_view name);

}  // namespace quorvi::compare
