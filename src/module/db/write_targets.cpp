#include "module/db/write_targets.h"

#include <mysql.h>

#include <algorithm>
#include <cstddef>
#include <initializer_list>

#include "module/db/sql_text.h"
#include "text/ascii.h"

namespace quorvi::db {
namespace {

struct Token {
    enum class Kind { Word, Param, Punct, Other };
    Kind kind = Kind::Other;
    std::string_view text;  // a word (inside its backquotes, if quoted), or the punctuation
    bool quoted = false;    // a backquoted name, never a keyword
    int param = -1;         // the 0-based number of a ?

    // The name a word stands for: a doubled backquote inside backquotes is one.
    std::string name() const {
        std::string out(text);
        if (!quoted) return out;
        for (std::size_t k = out.find("``"); k != std::string::npos; k = out.find("``", k + 1))
            out.erase(k, 1);
        return out;
    }
};

// The tokens of SQL text, comments and white space left out. Tokens refer to the text.
class Lexer {
  public:
    explicit Lexer(std::string_view s) : s_(s) {}

    std::optional<Token> next() {
        while (i_ < s_.size()) {
            const char c = s_[i_];
            const std::size_t at = i_;
            if (static_cast<unsigned char>(c) <= ' ') {
                ++i_;
            } else if (c == '#' ||
                       (c == '-' && s_.substr(i_, 2) == "--" &&
                        (i_ + 2 == s_.size() || static_cast<unsigned char>(s_[i_ + 2]) <= ' '))) {
                const std::size_t end = s_.find('\n', i_);
                i_ = end == std::string_view::npos ? s_.size() : end;
            } else if (c == '/' && s_.substr(i_, 2) == "/*") {
                const std::size_t end = s_.find("*/", i_ + 2);
                i_ = end == std::string_view::npos ? s_.size() : end + 2;
            } else if (c == '\'' || c == '"') {
                i_ = skip_sql_quoted(s_, i_, c);
                return Token{Token::Kind::Other, s_.substr(at, i_ - at)};
            } else if (c == '`') {
                i_ = skip_sql_quoted(s_, i_, c);
                const std::size_t inner = i_ - at >= 2 ? i_ - at - 2 : 0;
                return Token{Token::Kind::Word, s_.substr(at + 1, inner), true};
            } else if (c == '?') {
                ++i_;
                return Token{Token::Kind::Param, s_.substr(at, 1), false, params_++};
            } else if (sql_name_char(c)) {
                while (i_ < s_.size() && sql_name_char(s_[i_])) ++i_;
                return Token{Token::Kind::Word, s_.substr(at, i_ - at)};
            } else {
                ++i_;
                const bool punct =
                    c == '(' || c == ')' || c == ',' || c == '=' || c == '.' || c == ';';
                return Token{punct ? Token::Kind::Punct : Token::Kind::Other, s_.substr(at, 1)};
            }
        }
        return std::nullopt;
    }

  private:
    std::string_view s_;
    std::size_t i_ = 0;
    int params_ = 0;
};

class Parser {
  public:
    explicit Parser(std::string_view sql) {
        Lexer lexer(sql);
        int params = 0;
        while (auto tok = lexer.next()) {
            params += tok->kind == Token::Kind::Param ? 1 : 0;
            t_.push_back(*tok);
        }
        targets_.target.assign(static_cast<std::size_t>(params), -1);
    }

    std::optional<WriteTargets> parse() {
        bool ok = false;
        if (keyword("INSERT") || keyword("REPLACE")) {
            ok = insert();
        } else if (keyword("UPDATE")) {
            ok = update();
        }
        const bool any = std::any_of(targets_.target.begin(), targets_.target.end(),
                                     [](int t) { return t >= 0; });
        if (!ok || !any) return std::nullopt;
        return std::move(targets_);
    }

  private:
    const Token* peek() const { return i_ < t_.size() ? &t_[i_] : nullptr; }
    bool is_keyword(const Token* tok, std::string_view word) const {
        return tok != nullptr && tok->kind == Token::Kind::Word && !tok->quoted &&
               text::iequals(tok->text, word);
    }
    bool is_punct(const Token* tok, char c) const {
        return tok != nullptr && tok->kind == Token::Kind::Punct && tok->text[0] == c;
    }
    // Consumes the keyword or punctuation when it comes next.
    bool keyword(std::string_view word) {
        if (!is_keyword(peek(), word)) return false;
        ++i_;
        return true;
    }
    bool punct(char c) {
        if (!is_punct(peek(), c)) return false;
        ++i_;
        return true;
    }
    const Token* word() {
        const Token* tok = peek();
        if (tok == nullptr || tok->kind != Token::Kind::Word) return nullptr;
        ++i_;
        return tok;
    }

    // name, or schema.name
    bool table() {
        const Token* first = word();
        if (first == nullptr) return false;
        targets_.table = {first->name()};
        if (punct('.')) {
            const Token* second = word();
            if (second == nullptr) return false;
            targets_.table.push_back(second->name());
        }
        return true;
    }

    void skip_parenthesised() {
        int depth = 0;
        do {
            if (is_punct(peek(), '(')) ++depth;
            if (is_punct(peek(), ')')) --depth;
            ++i_;
        } while (depth > 0 && i_ < t_.size());
    }

    // The tokens of one expression, up to a comma or closing parenthesis outside any
    // parentheses it opens, or one of `ends`. A lone ? is the value of targets_.columns[column].
    void expression(int column, std::initializer_list<std::string_view> ends) {
        const std::size_t start = i_;
        int depth = 0;
        while (const Token* tok = peek()) {
            if (depth == 0 && (is_punct(tok, ',') || is_punct(tok, ')') || is_punct(tok, ';')))
                break;
            bool end = false;
            for (auto e : ends) end = end || (depth == 0 && is_keyword(tok, e));
            if (end) break;
            if (is_punct(tok, '(')) ++depth;
            if (is_punct(tok, ')')) --depth;
            ++i_;
        }
        if (i_ == start + 1 && t_[start].kind == Token::Kind::Param)
            targets_.target[static_cast<std::size_t>(t_[start].param)] = column;
    }

    // column = expression, ...; a column qualified by another name than `names` is not
    // this table's.
    bool assignments(const std::vector<std::string>& names,
                     std::initializer_list<std::string_view> ends) {
        do {
            std::vector<std::string> path;
            do {
                const Token* w = word();
                if (w == nullptr) return false;
                path.push_back(w->name());
            } while (punct('.'));
            if (!punct('=')) return false;
            const bool ours =
                path.size() == 1 || std::any_of(names.begin(), names.end(), [&](const auto& n) {
                    return text::iequals(path[path.size() - 2], n);
                });
            int column = -1;
            if (ours) {
                column = static_cast<int>(targets_.columns.size());
                targets_.columns.push_back(std::move(path.back()));
            }
            expression(column, ends);
        } while (punct(','));
        return true;
    }

    bool duplicate_key_update() {
        if (!keyword("ON")) return true;
        if (!keyword("DUPLICATE") || !keyword("KEY") || !keyword("UPDATE")) return false;
        return assignments({targets_.table.back()}, {"RETURNING"});
    }

    bool insert() {
        while (keyword("LOW_PRIORITY") || keyword("DELAYED") || keyword("HIGH_PRIORITY") ||
               keyword("IGNORE")) {
        }
        keyword("INTO");
        if (!table()) return false;
        if (keyword("PARTITION")) skip_parenthesised();
        if (keyword("SET"))
            return assignments({targets_.table.back()}, {"ON", "RETURNING"}) &&
                   duplicate_key_update();
        if (!punct('(')) return false;  // the table's own column order is not known here
        auto& columns = targets_.columns;
        if (!punct(')')) {
            do {
                const Token* w = word();
                while (w != nullptr && punct('.')) w = word();  // table.column
                if (w == nullptr) return false;
                columns.push_back(w->name());
            } while (punct(','));
            if (!punct(')')) return false;
        }
        if (!keyword("VALUES") && !keyword("VALUE")) return false;  // rows of a query
        do {
            if (!punct('(')) return false;
            std::size_t k = 0;
            do {
                expression(k < columns.size() ? static_cast<int>(k) : -1, {});
                ++k;
            } while (punct(','));
            if (!punct(')')) return false;
        } while (punct(','));
        return duplicate_key_update();
    }

    bool update() {
        while (keyword("LOW_PRIORITY") || keyword("IGNORE")) {
        }
        if (!table()) return false;
        std::vector<std::string> names = {targets_.table.back()};
        keyword("AS");
        if (!is_keyword(peek(), "SET")) {
            const Token* alias = word();
            if (alias == nullptr) return false;
            names.push_back(alias->name());
        }
        if (!keyword("SET")) return false;  // joined tables
        return assignments(names, {"WHERE", "ORDER", "LIMIT"});
    }

    std::vector<Token> t_;
    std::size_t i_ = 0;
    WriteTargets targets_;
};

}  // namespace

std::optional<WriteTargets> write_targets(std::string_view sql) {
    // Most statements are queries: their first word is enough.
    const auto first = Lexer(sql).next();
    if (!first || first->kind != Token::Kind::Word || first->quoted) return std::nullopt;
    if (!text::iequals(first->text, "INSERT") && !text::iequals(first->text, "REPLACE") &&
        !text::iequals(first->text, "UPDATE"))
        return std::nullopt;
    return Parser(sql).parse();
}

const Value* lenient_empty_text(unsigned field_type) noexcept {
    static const Value zero("0");
    static const Value date("0000-00-00");
    static const Value date_time("0000-00-00 00:00:00");
    static const Value time("00:00:00");
    static const Value year("0000");  // "0" would be the year 2000
    switch (field_type) {
        case MYSQL_TYPE_DECIMAL:
        case MYSQL_TYPE_NEWDECIMAL:
        case MYSQL_TYPE_TINY:
        case MYSQL_TYPE_SHORT:
        case MYSQL_TYPE_INT24:
        case MYSQL_TYPE_LONG:
        case MYSQL_TYPE_LONGLONG:
        case MYSQL_TYPE_FLOAT:
        case MYSQL_TYPE_DOUBLE:
            return &zero;
        case MYSQL_TYPE_DATE:
        case MYSQL_TYPE_NEWDATE:
            return &date;
        case MYSQL_TYPE_DATETIME:
        case MYSQL_TYPE_DATETIME2:
        case MYSQL_TYPE_TIMESTAMP:
        case MYSQL_TYPE_TIMESTAMP2:
            return &date_time;
        case MYSQL_TYPE_TIME:
        case MYSQL_TYPE_TIME2:
            return &time;
        case MYSQL_TYPE_YEAR:
            return &year;
        default:
            return nullptr;
    }
}

}  // namespace quorvi::db
