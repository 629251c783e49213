/*
 * Turns text such as "<= 5" into an operator and a literal. parse_comparison() takes the first
 * operator in its table that the text starts with; what follows must then pass is_number() or
 * quoted(), or be empty for the two IS forms. Anything else ends in the same db::Error.
 */
#include "module/comparison.h"

#include <algorithm>
#include <cctype>

#include "module/db/error.h"
#include "text/ascii.h"

namespace quorvi::module {
namespace {

// Ignores the case of `s`, but `word` must be in upper case and the single spaces inside it must
// match exactly.
bool starts_with_word(std::string_view s, std::string_view word) {
    if (s.size() < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(s[i])) != word[i]) return false;
    }
    // A word operator ends where the literal starts.
    return s.size() == word.size() || text::is_space(s[word.size()]) || s[word.size()] == '\'' ||
           s[word.size()] == '"';
}

// Accepts "5.", ".5" and "-1.25", but not "." alone, an exponent or a second dot, which lands in
// `part` and fails the digit test. A sign is not counted in the 40 characters.
bool is_number(std::string_view s) {
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) s.remove_prefix(1);
    const auto dot = s.find('.');
    const std::string_view whole = s.substr(0, dot);
    const std::string_view part = dot == std::string_view::npos ? "" : s.substr(dot + 1);
    const auto digits = [](std::string_view d) {
        return std::all_of(d.begin(), d.end(),
                           [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
    };
    return !(whole.empty() && part.empty()) && digits(whole) && digits(part) && s.size() <= 40;
}

// A quoted text: its quote doubled inside stands for itself.
std::optional<std::string> quoted(std::string_view s) {
    if (s.size() < 2 || (s.front() != '\'' && s.front() != '"') || s.back() != s.front())
        return std::nullopt;
    const char quote = s.front();
    std::string out;
    for (std::size_t i = 1; i + 1 < s.size(); ++i) {
        if (s[i] == quote) {
            // The closing quote can't be the second half of a pair: 'it''s' gives it's, while 'a''
            // is refused.
            if (i + 2 >= s.size() || s[i + 1] != quote) return std::nullopt;
            ++i;
        }
        out += s[i];
    }
    return out;
}

}  // namespace

Comparison parse_comparison(std::string_view text) {
    // Longest first, so that "<=" is not read as "<".
    constexpr const char* kOperators[] = {
        "IS NOT NULL", "IS NULL", "NOT LIKE", "LIKE", "<>", "!=", "<=", ">=", "=", "<", ">"};
    const std::string_view s = text::trim_space(text);
    for (const char* op : kOperators) {
        const std::string_view o(op);
        const bool word = std::isalpha(static_cast<unsigned char>(o.front())) != 0;
        if (word ? !starts_with_word(s, o) : s.substr(0, o.size()) != o) continue;
        const std::string_view rest = text::trim_space(s.substr(o.size()));
        if (o.starts_with("IS")) {
            if (!rest.empty()) break;
            return {std::string(o), std::nullopt};
        }
        if (is_number(rest)) return {std::string(o), db::Value(db::Decimal{std::string(rest)})};
        if (auto t = quoted(rest)) return {std::string(o), db::Value(std::move(*t))};
        // The first operator that matches decides; a bad literal is not tried again with a shorter
        // one.
        break;
    }
    throw db::Error("Invalid comparison '" + std::string(text) +
                    "': expected an operator and a number or a quoted text");
}

}  // namespace quorvi::module
