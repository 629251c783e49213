/*
 * Turns ordering text into an ORDER BY clause: tokens() splits it, then order_clause() walks the
 * words once, left to right. Column names go through the catalogue and quote_identifier,
 * directions are written as fixed ASC or DESC, and a word out of place ends in refuse().
 */
#include "module/ordering.h"

#include <cctype>
#include <vector>

#include "module/db/batch.h"
#include "module/db/error.h"
#include "text/ascii.h"

namespace quorvi::module {
namespace {

bool blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool name_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

// The text split into words (names) and single-character marks, blanks dropped.
std::vector<std::string> tokens(std::string_view text) {
    // For example "t.a DESC" gives "t", ".", "a" and "DESC".
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < text.size()) {
        if (blank(text[i])) {
            ++i;
        } else if (name_char(text[i])) {
            std::size_t end = i;
            while (end < text.size() && name_char(text[end])) ++end;
            out.emplace_back(text.substr(i, end - i));
            i = end;
        } else {
            out.emplace_back(1, text[i++]);
        }
    }
    return out;
}

// 1064 with state 42000 is MySQL's own syntax error.
[[noreturn]] void refuse(std::string_view text) {
    throw db::Error("Invalid ordering '" + std::string(text) +
                        "': expected column names, each optionally followed by ASC or DESC",
                    1064, "42000");
}

}  // namespace

std::string order_clause(db::Connection& conn, Catalogue& cat, std::string_view table,
                         std::string_view text) {
    const auto words = tokens(text);
    // Text of blanks alone has no words either and also gives no clause.
    if (words.empty()) return {};
    std::size_t i = 0;
    auto is = [&](std::string_view word) {
        return i < words.size() && text::iequals(words[i], word);
    };
    if (is("ORDER")) {
        ++i;
        if (!is("BY")) refuse(text);
        ++i;
    }
    std::string sql = "ORDER BY ";
    bool first = true;
    while (true) {
        // The bounds test comes first because a trailing comma, as in "a,", leads here with no
        // word left.
        if (i >= words.size() || !name_char(words[i][0])) refuse(text);
        std::string name = words[i++];
        // A name qualified by the table's own name.
        if (i + 1 < words.size() && words[i] == "." && text::iequals(name, table)) {
            name = words[i + 1];
            i += 2;
            // A mark after the dot, as in "t.,", is not a column name.
            if (!name_char(name[0])) refuse(text);
        }
        if (!first) sql += ", ";
        first = false;
        sql += db::quote_identifier(cat.column(conn, table, name));
        // At the end of the words is() gives false, so a last column without a direction passes.
        if (is("ASC") || is("DESC")) {
            sql += is("ASC") ? " ASC" : " DESC";
            ++i;
        }
        if (i == words.size()) return sql;
        if (words[i] != ",") refuse(text);
        ++i;
    }
}

}  // namespace quorvi::module
