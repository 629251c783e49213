/*
 * Scans the SQL once from left to right, copying quoted text, comments and other characters, and
 * swapping each named parameter for a ? while recording its name.
 */
#include "module/db/named_sql.h"

#include "module/db/error.h"
#include "module/db/sql_text.h"

namespace quorvi::db {

NamedSql parse_named_sql(std::string_view s) {
    NamedSql out;
    out.sql.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        char c = s[i];
        std::size_t end = i + 1;
        if (c == '\'' || c == '"' || c == '`') {
            end = skip_sql_quoted(s, i, c);
        } else if (c == '#' ||
                   (c == '-' && s.substr(i, 2) == "--" &&
                    (i + 2 == s.size() || static_cast<unsigned char>(s[i + 2]) <= ' '))) {
            // For "--" this needs a following blank, control character or end of text, as in
            // MySQL, so 5--:n still yields a parameter.
            end = s.find('\n', i);
            end = end == std::string_view::npos ? s.size() : end;
        } else if (c == '/' && s.substr(i, 2) == "/*") {
            end = s.find("*/", i + 2);
            end = end == std::string_view::npos ? s.size() : end + 2;
        } else if (c == '?') {
            throw Error("positional '?' parameters are not supported, use :name (at offset " +
                        std::to_string(i) + ")");
        } else if (c == ':' && i + 1 < s.size() && (s[i + 1] == ':' || s[i + 1] == '=')) {
            // Both characters are taken together, or the second colon of a::b would start a
            // parameter b.
            end = i + 2;
        } else if (c == ':' && i + 1 < s.size() && sql_name_char(s[i + 1])) {
            end = i + 1;
            while (end < s.size() && sql_name_char(s[end])) ++end;
            // For "x = :id OR y = :id" names becomes id, id.
            out.names.emplace_back(s.substr(i + 1, end - i - 1));
            out.sql += '?';
            i = end;
            continue;
        }
        out.sql.append(s.substr(i, end - i));
        i = end;
    }
    return out;
}

}  // namespace quorvi::db
