#include "methods/system/generic_lookups.h"

#include <cctype>
#include <charconv>
#include <limits>

#include "module/db/batch.h"
#include "module/db/error.h"

namespace quorvi::methods::system {
namespace {

using namespace module::notation;

std::string table_sql(db::Connection& conn, module::Catalogue& cat, std::string_view tabela) {
    return db::quote_identifier(cat.table(conn, tabela));
}

std::string with_condition(std::string sql, std::string_view condition) {
    if (condition.find_first_not_of(" \t\r\n") != std::string_view::npos) {
        sql += " WHERE ";
        sql += condition;
    }
    return sql;
}

std::int32_t as_integer(const db::Value& v) {
    std::int64_t n = 0;
    if (const auto* i = v.get_if<std::int64_t>()) {
        n = *i;
    } else if (const auto* d = v.get_if<double>()) {
        n = static_cast<std::int64_t>(*d);
    } else if (v.is_null()) {
        return 0;
    } else {
        const std::string text = v.get_if<db::Decimal>()   ? v.get_if<db::Decimal>()->text
                                 : v.get_if<std::string>() ? *v.get_if<std::string>()
                                                           : std::string{};
        auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
        if (ec != std::errc()) {
            throw db::Error("'" + text + "' is not a valid integer value");
        }
    }
    if (n < std::numeric_limits<std::int32_t>::min() ||
        n > std::numeric_limits<std::int32_t>::max()) {
        throw db::Error(std::to_string(n) + " is not a valid integer value");
    }
    return static_cast<std::int32_t>(n);
}

// A read-only transaction for the caller's statement, on the connection the answer is encoded
// from; the pool rolls it back when the connection comes back.
void read_only(db::Connection& conn, std::string_view sql) {
    if (!is_query(sql)) {
        throw db::Error("GetGenerico runs queries only on this server (GetGenericoReadOnly)");
    }
    conn.execute("SET TRANSACTION READ ONLY");
    conn.begin();
}

}  // namespace

bool is_query(std::string_view sql) {
    std::size_t i = 0;
    while (i < sql.size()) {
        const char c = sql[i];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '(') {
            ++i;
        } else if (sql.substr(i, 2) == "/*") {
            if (sql.substr(i, 3) == "/*!" || sql.substr(i, 4) == "/*M!") return false;
            const auto end = sql.find("*/", i + 2);
            if (end == std::string_view::npos) return false;
            i = end + 2;
        } else if (c == '#' || sql.substr(i, 3) == "-- " || sql.substr(i, 3) == "--\t") {
            const auto end = sql.find('\n', i);
            if (end == std::string_view::npos) return false;
            i = end + 1;
        } else {
            break;
        }
    }
    std::size_t end = i;
    while (end < sql.size() && std::isalpha(static_cast<unsigned char>(sql[end]))) ++end;
    if (end < sql.size() && (std::isalnum(static_cast<unsigned char>(sql[end])) || sql[end] == '_'))
        return false;
    std::string word;
    for (char ch : sql.substr(i, end - i))
        word += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    for (const char* q : {"SELECT", "WITH", "VALUES", "SHOW", "DESCRIBE", "DESC", "EXPLAIN"}) {
        if (word == q) return true;
    }
    return false;
}

std::int32_t ultimo_id(db::Connection& conn, module::Catalogue& cat, std::string_view campo,
                       std::string_view tabela, std::string_view condicao) {
    const std::string table = cat.table(conn, tabela);
    const std::string column = cat.column(conn, table, campo);
    const std::string sql = with_condition("SELECT MAX(" + db::quote_identifier(column) +
                                               ") AS MaxCod FROM " + db::quote_identifier(table),
                                           condicao);
    return as_integer(conn.scalar(sql));
}

bool consulta_existe(db::Connection& conn, module::Catalogue& cat, std::string_view tabela,
                     std::string_view where) {
    const std::string sql =
        with_condition("SELECT COUNT(*) AS QTD FROM " + table_sql(conn, cat, tabela), where);
    return as_integer(conn.scalar(sql)) > 0;
}

void deleta_tab_filhos(db::Connection& conn, module::Catalogue& cat, std::string_view tabela,
                       std::string_view where) {
    conn.execute(with_condition("DELETE FROM " + table_sql(conn, cat, tabela), where));
}

void register_generic_lookups(module::Module& m) {
    const std::vector<Param> table_where = {{"TABELA", ParamType::String},
                                            {"WHERE", ParamType::String}};

    m.method("UltimoId", MethodKind::Read,
             {{"campo", ParamType::String},
              {"tabela", ParamType::String},
              {"condicao", ParamType::String}},
             ResultType::Integer, [](Call& c) -> Result {
                 const auto& a = c.args();
                 return ultimo_id(c.db(), c.catalogue(), a.text("campo"), a.text("tabela"),
                                  a.text("condicao"));
             });

    // The two existence tests answer false on any failure, a missing table included.
    m.method(
        "Consultar", MethodKind::Read, table_where, ResultType::Boolean, [](Call& c) -> Result {
            try {
                const std::string sql = with_condition(
                    "SELECT * FROM " + table_sql(c.db(), c.catalogue(), c.args().text("TABELA")),
                    c.args().text("WHERE"));
                return c.db().exists(sql);
            } catch (const std::exception&) {
                return false;
            }
        });
    m.method("ConsultaExiste", MethodKind::Read, table_where, ResultType::Boolean,
             [](Call& c) -> Result {
                 try {
                     return consulta_existe(c.db(), c.catalogue(), c.args().text("TABELA"),
                                            c.args().text("WHERE"));
                 } catch (const std::exception&) {
                     return false;
                 }
             });
    m.method("DeletaTabFilhos", MethodKind::Write, table_where, ResultType::Boolean,
             [](Call& c) -> Result {
                 c.forget_search();  // it deletes on the work query
                 try {
                     deleta_tab_filhos(c.db(), c.catalogue(), c.args().text("TABELA"),
                                       c.args().text("WHERE"));
                     return true;
                 } catch (const std::exception&) {
                     return false;
                 }
             });

    // Answers the statement it ran, one line each, not the rows.
    m.method("ConsultarCampo", MethodKind::Read, table_where, ResultType::String,
             [](Call& c) -> Result {
                 try {
                     // The text names the table as the caller wrote it; the statement as the schema
                     // does.
                     const std::string table = c.args().text("TABELA");
                     std::string sql = "SELECT * FROM " + c.catalogue().table(c.db(), table);
                     std::string text = "SELECT * FROM " + table;
                     const std::string where = c.args().text("WHERE");
                     text += "\r\n";
                     if (where.find_first_not_of(" \t\r\n") != std::string::npos) {
                         text += "WHERE " + where + "\r\n";
                         sql += " WHERE " + where;
                     }
                     c.db().for_each_row(sql, {}, [](const db::Row&) {});
                     return text;
                 } catch (const std::exception& e) {
                     return std::string("Erro ao realizar consulta") + e.what();
                 }
             });

    // The caller's own statement: running it is the method's job, and it may write.
    m.queries(
        "GetGenerico", {{"sTesto", ParamType::String}},
        [](Call& c) {
            // An installation whose clients only read through it may close the door to writes.
            if (c.generic_read_only()) read_only(c.db(), c.args().text("sTesto"));
            return std::vector<Query>{{"qryGenerico", c.args().text("sTesto"), {}}};
        },
        MethodKind::Write);
}

}  // namespace quorvi::methods::system
