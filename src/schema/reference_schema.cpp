#include "schema/reference_schema.h"

#include <stdexcept>

#include "text/ascii.h"

extern const char* const kReferenceSchemaFiles[];

namespace quorvi::schema {
namespace {

constexpr std::string_view kCreate = "CREATE TABLE IF NOT EXISTS";

// Statements of a script: text outside quotes and comments, cut at each ';'.
std::vector<std::string> statements(std::string_view script) {
    std::vector<std::string> out;
    std::string current;
    char quote = 0;
    for (std::size_t i = 0; i < script.size(); ++i) {
        const char c = script[i];
        if (quote != 0) {
            current += c;
            // A backslash escapes the next character except inside backquotes. A doubled quote
            // needs no case of its own: the first closes the text and the second opens it again.
            if (c == '\\' && quote != '`' && i + 1 < script.size()) {
                current += script[++i];
            } else if (c == quote) {
                quote = 0;
            }
        } else if (c == '-' && script.substr(i, 3) == "-- ") {
            while (i < script.size() && script[i] != '\n') ++i;
            current += '\n';
        } else if (c == ';') {
            out.push_back(std::move(current));
            current.clear();
        } else {
            if (c == '\'' || c == '"' || c == '`') quote = c;
            current += c;
        }
    }
    if (quote != 0) throw std::invalid_argument("schema script ends inside a quoted text");
    out.push_back(std::move(current));
    // Blank pieces, such as the text after the last ';', must go before the trimming below, which
    // relies on finding a character that is not blank.
    std::erase_if(out, [](const std::string& s) {
        return s.find_first_not_of(" \t\r\n") == std::string::npos;
    });
    for (auto& s : out) {
        s.erase(0, s.find_first_not_of(" \t\r\n"));
        s.erase(s.find_last_not_of(" \t\r\n") + 1);
    }
    return out;
}

}  // namespace

std::vector<ReferenceTable> split_schema_script(std::string_view script) {
    std::vector<ReferenceTable> tables;
    for (auto& sql : statements(script)) {
        if (!text::iequals(std::string_view(sql).substr(0, kCreate.size()), kCreate))
            throw std::invalid_argument("schema script holds a statement other than " +
                                        std::string(kCreate) + ": " + sql.substr(0, 60));
        const std::size_t open = sql.find('`', kCreate.size());
        const std::size_t close = open == std::string::npos ? open : sql.find('`', open + 1);
        if (close == std::string::npos)
            throw std::invalid_argument("schema script names a table without backquotes: " +
                                        sql.substr(0, 60));
        // A braced list is evaluated left to right, so the name is copied out before sql is moved.
        // In CREATE TABLE IF NOT EXISTS `venda` the backquotes stand at 27 and 33, which gives 5
        // characters from 28.
        tables.push_back({sql.substr(open + 1, close - open - 1), std::move(sql)});
    }
    return tables;
}

const std::vector<ReferenceTable>& reference_tables() {
    static const std::vector<ReferenceTable> tables = [] {
        std::vector<ReferenceTable> all;
        // The array must end with a null pointer, the only thing that stops this loop.
        for (const char* const* file = kReferenceSchemaFiles; *file != nullptr; ++file) {
            auto some = split_schema_script(*file);
            all.insert(all.end(), std::make_move_iterator(some.begin()),
                       std::make_move_iterator(some.end()));
        }
        return all;
    }();
    return tables;
}

std::string temporary_create(const ReferenceTable& table, std::string_view temporary_name) {
    // The first '(' must be the one that opens the column list; with none, substr throws
    // std::out_of_range. IF NOT EXISTS is dropped, so a leftover temporary table makes the create
    // fail instead of being taken for the new one.
    const std::size_t body = table.create_sql.find('(');
    return "CREATE TEMPORARY TABLE `" + std::string(temporary_name) + "` " +
           table.create_sql.substr(body);
}

}  // namespace quorvi::schema
