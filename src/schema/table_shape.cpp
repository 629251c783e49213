#include "schema/table_shape.h"

#include <stdexcept>

#include "text/ascii.h"

namespace quorvi::schema {
namespace {

// The backquoted name at the start of `text` (which begins with '`'), and what follows it.
std::pair<std::string, std::string_view> take_name(std::string_view text) {
    std::string name;
    std::size_t i = 1;
    for (; i < text.size(); ++i) {
        // A doubled backquote stands for one inside the name: "`a``b` int" gives the name a`b and
        // the rest " int".
        if (text[i] == '`') {
            if (i + 1 < text.size() && text[i + 1] == '`') {
                name += '`';
                ++i;
                continue;
            }
            return {name, text.substr(i + 1)};
        }
        name += text[i];
    }
    throw std::invalid_argument("unterminated name in table definition");
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    // The tail also loses the comma that separates definitions and the '\r' of a CRLF line end.
    while (!s.empty() && (s.back() == ' ' || s.back() == ',' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// The type at the start of a column definition: words up to the first attribute, keeping
// parenthesised and quoted parts ("enum('a b','c')") whole.
std::string column_type(std::string_view def) {
    std::size_t end = 0;
    int depth = 0;
    char quote = 0;
    for (std::size_t i = 0; i < def.size(); ++i) {
        const char c = def[i];
        // Inside quotes, spaces and parentheses count for nothing. A doubled quote ('it''s')
        // closes and reopens at once, so the state stays right.
        if (quote != 0) {
            if (c == quote) quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            --depth;
        } else if (c == ' ' && depth == 0) {
            // A space outside parentheses ends the type unless the next word still belongs to it:
            // "int(10) unsigned NOT NULL" goes on at the first space and returns "int(10)
            // unsigned" at the second. Lowering keeps the length, which matters to widened() in
            // upgrade.cpp, where the type is cut off a definition by its size.
            const std::string_view rest = def.substr(i + 1);
            const std::string_view word = rest.substr(0, rest.find(' '));
            if (!text::iequals(word, "unsigned") && !text::iequals(word, "zerofill") &&
                !text::iequals(word, "signed"))
                return text::lower_ascii(def.substr(0, i));
        }
        end = i + 1;
    }
    return text::lower_ascii(def.substr(0, end));
}

// The key's columns: "(`A`,`B`(10) DESC)" gives A and B.
std::vector<std::string> key_columns(std::string_view text) {
    std::vector<std::string> cols;
    const std::size_t open = text.find('(');
    if (open == std::string_view::npos) return cols;
    std::string_view rest = text.substr(open + 1);
    while (true) {
        const std::size_t tick = rest.find('`');
        const std::size_t close = rest.find(')');
        // A ')' before the next backquote closes the list, so names in later options are not taken
        // for columns.
        if (tick == std::string_view::npos || (close != std::string_view::npos && close < tick))
            break;
        auto [name, after] = take_name(rest.substr(tick));
        cols.push_back(std::move(name));
        // Skip a prefix length "(10)" that belongs to this column.
        if (!after.empty() && after.front() == '(') after.remove_prefix(after.find(')') + 1);
        rest = after;
        if (rest.empty() || rest.front() == ')') break;
    }
    return cols;
}

// An absent option gives an empty string; "CHARSET=utf8mb4 COLLATE=x" gives "utf8mb4" for the key
// "CHARSET=".
std::string table_option(std::string_view options, std::string_view key) {
    const std::size_t at = options.find(key);
    if (at == std::string_view::npos) return {};
    std::string_view value = options.substr(at + key.size());
    return std::string(value.substr(0, value.find(' ')));
}

bool starts_with(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

}  // namespace

// The pointer refers into `columns`, so it is good until that vector changes or the table goes
// away.
const ColumnShape* TableShape::column(std::string_view column_name) const {
    for (const auto& c : columns)
        if (text::iequals(c.name, column_name)) return &c;
    return nullptr;
}

const KeyShape* TableShape::key(std::string_view key_name) const {
    for (const auto& k : keys)
        if (text::iequals(k.name, key_name)) return &k;
    return nullptr;
}

const KeyShape* TableShape::primary_key() const {
    for (const auto& k : keys)
        if (k.kind == KeyKind::Primary) return &k;
    return nullptr;
}

// Empty input skips the loop and ends in the final throw, as does text cut off before its ')'
// line.
TableShape parse_create_table(std::string_view show_create) {
    TableShape t;
    std::size_t line_start = 0;
    bool header = true;
    while (line_start < show_create.size()) {
        std::size_t line_end = show_create.find('\n', line_start);
        // The last line may lack a newline; line_start then passes the end and stops the loop.
        if (line_end == std::string_view::npos) line_end = show_create.size();
        const std::string_view raw = show_create.substr(line_start, line_end - line_start);
        line_start = line_end + 1;
        const std::string_view line = trim(raw);
        if (header) {
            const std::size_t tick = line.find('`');
            if (!starts_with(line, "CREATE ") || tick == std::string_view::npos)
                throw std::invalid_argument("not a table definition");
            t.name = take_name(line.substr(tick)).first;
            header = false;
        } else if (starts_with(line, ")")) {
            t.engine = table_option(line, "ENGINE=");
            t.charset = table_option(line, "CHARSET=");
            return t;
        } else if (starts_with(line, "`")) {
            auto [name, rest] = take_name(line);
            const std::string_view def = trim(rest);
            t.columns.push_back({std::move(name), std::string(def), column_type(def)});
        } else if (starts_with(line, "PRIMARY KEY")) {
            t.keys.push_back({KeyKind::Primary, "PRIMARY", key_columns(line)});
        } else if (starts_with(line, "UNIQUE KEY `") || starts_with(line, "KEY `")) {
            const bool unique = line.front() == 'U';
            // Columns are read from what follows the name, so a '(' within the name cannot be
            // mistaken for the start of the list.
            auto [name, rest] = take_name(line.substr(line.find('`')));
            t.keys.push_back(
                {unique ? KeyKind::Unique : KeyKind::Index, std::move(name), key_columns(rest)});
        } else if (line.find("KEY `") != std::string_view::npos) {
            // FULLTEXT, SPATIAL and foreign keys serve none of our lookups.
            auto [name, rest] = take_name(line.substr(line.find("KEY `") + 4));
            t.keys.push_back({KeyKind::Other, std::move(name), key_columns(rest)});
        }
    }
    throw std::invalid_argument("table definition without its closing line");
}

std::string quote_name(std::string_view name) {
    std::string out = "`";
    for (char c : name) {
        if (c == '`') out += '`';
        out += c;
    }
    return out + "`";
}

std::string quoted_list(const std::vector<std::string>& names) {
    std::string out;
    for (const auto& n : names) out += (out.empty() ? "" : ", ") + quote_name(n);
    return out;
}

std::string plain_list(const std::vector<std::string>& names) {
    std::string out;
    for (const auto& n : names) out += (out.empty() ? "" : ", ") + n;
    return out;
}

}  // namespace quorvi::schema
