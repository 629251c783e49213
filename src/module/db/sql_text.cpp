#include "module/db/sql_text.h"

namespace quorvi::db {

bool sql_name_char(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '$' || u >= 0x80;
}

std::size_t skip_sql_quoted(std::string_view s, std::size_t i, char quote) {
    ++i;
    while (i < s.size()) {
        if (s[i] == '\\' && quote != '`') {
            i += 2;
        } else if (s[i] == quote) {
            if (i + 1 < s.size() && s[i + 1] == quote) {
                i += 2;
            } else {
                return i + 1;
            }
        } else {
            ++i;
        }
    }
    return s.size();
}

}  // namespace quorvi::db
