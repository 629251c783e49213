#include "methods/school/searches.h"

#include <span>

#include "module/db/batch.h"
#include "module/db/error.h"
#include "text/ascii.h"

namespace quorvi::methods::school {
namespace {

using namespace module::notation;

enum class Match {
    Equal,     // the caller's identifier, trimmed
    Contains,  // LIKE with the caller's text between two "%"
};

// One optional condition: none when the caller's text is empty.
struct Filter {
    const char* param;
    const char* column;
    Match match = Match::Equal;
};

// Appends the conditions of `filters` the caller gave, each column qualified by `qualifier`.
void add_filters(QueryBuilder& q, const Arguments& a, std::span<const Filter> filters,
                 const std::string& qualifier, bool& first) {
    for (const auto& f : filters) {
        const std::string& given = a.text(f.param);
        const std::string value = f.match == Match::Equal ? trimmed(given) : given;
        if (value.empty()) continue;
        const std::string lead = first ? "WHERE " : "AND ";
        first = false;
        const std::string column = qualifier + db::quote_identifier(f.column);
        if (f.match == Match::Equal) {
            q.sql(lead + column + " = :" + f.param, f.param, value);
        } else {
            q.sql(lead + column + " LIKE :" + f.param, f.param, containing(value));
        }
    }
}

std::vector<Param> params_of(std::span<const Filter> filters, std::vector<Param> more) {
    std::vector<Param> params;
    for (const auto& f : filters) params.push_back({f.param, ParamType::String});
    params.insert(params.end(), more.begin(), more.end());
    return params;
}

std::string order_by(std::span<const char* const> columns, const std::string& qualifier) {
    std::string sql;
    for (const char* c : columns) sql += (sql.empty() ? "ORDER BY " : ", ") + qualifier + c;
    return sql;
}

// A table of a joined search and the name its columns are qualified by.
struct Source {
    std::string table;
    std::string alias;
};

// A caller's column list over joined tables: "*", "<alias>.*", "<alias>.<column>" or a bare
// column of one of them; the table's own name serves as its alias too. Any other name fails
// as the database fails for an unknown column.
std::string joined_columns(Call& c, std::span<const Source> from, std::string_view list) {
    std::string sql;
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t comma = std::min(list.find(',', start), list.size());
        const std::string name = trimmed(list.substr(start, comma - start));
        start = comma + 1;
        if (!sql.empty()) sql += ", ";
        if (name == "*") {
            sql += name;
            continue;
        }
        const auto dot = name.find('.');
        if (dot == std::string::npos) {
            std::optional<std::string> found;
            for (const auto& s : from) {
                try {
                    found = c.catalogue().column(c.db(), s.table, name);
                    break;
                } catch (const db::Error&) {
                    // not a column of this table; the next may have it
                }
            }
            if (!found)
                throw db::Error("Unknown column '" + name + "' in 'field list'", 1054, "42S22");
            sql += db::quote_identifier(*found);
            continue;
        }
        const std::string qualifier = name.substr(0, dot);
        const std::string column = name.substr(dot + 1);
        const Source* source = nullptr;
        for (const auto& s : from) {
            if (text::iequals(qualifier, s.alias) || text::iequals(qualifier, s.table)) source = &s;
        }
        if (source == nullptr)
            throw db::Error("Unknown column '" + name + "' in 'field list'", 1054, "42S22");
        sql += source->alias + "." +
               (column == "*"
                    ? column
                    : db::quote_identifier(c.catalogue().column(c.db(), source->table, column)));
    }
    return sql;
}

// A search of one table: the caller's filters, and the caller's columns where `columns`
// names the parameter that lists them (every column otherwise).
struct Search {
    const char* method;
    const char* table;
    std::vector<Filter> filters;
    const char* columns;
    std::vector<const char*> order;
};

void register_search(module::Module& m, Search s) {
    std::vector<Param> more;
    if (s.columns != nullptr) more.push_back({s.columns, ParamType::String});
    m.queries(s.method, params_of(s.filters, std::move(more)), [s](Call& c) {
        const auto& a = c.args();
        const std::string columns =
            s.columns == nullptr ? "*"
                                 : c.catalogue().column_list(c.db(), s.table, a.text(s.columns));
        QueryBuilder q;
        q.sql("SELECT " + columns + " FROM " + s.table + " WHERE ID > 0");
        bool first = false;
        add_filters(q, a, s.filters, "", first);
        q.sql(order_by(s.order, ""));
        return std::vector<Query>{q.take()};
    });
}

// A search of a link table. With the caller's columns other than the table's every-column
// form, or a description to look for, the link is joined with its master table (alias D) on
// the master's ID; otherwise it reads the link rows whose `positive` column is above 0.
struct LinkSearch {
    const char* method;
    const char* table;
    const char* alias;
    const char* every;  // the every-column form that reads the link alone
    const char* master;
    const char* joined_by;  // the link column holding the master's ID
    const char* positive;
    std::vector<Filter> filters;
    std::vector<const char*> order;
    // Whether the method takes a Descricao, and whether it filters on it whenever it joins.
    bool described = true;
    bool describe_when_joined = false;
};

void register_link_search(module::Module& m, LinkSearch s) {
    std::vector<Param> more;
    if (s.described) more.push_back({"Descricao", ParamType::String});
    more.push_back({"campos", ParamType::String});
    m.queries(s.method, params_of(s.filters, std::move(more)), [s](Call& c) {
        const auto& a = c.args();
        const std::string& campos = a.text("campos");
        const std::string description = s.described ? a.text("Descricao") : std::string();
        const bool join = !text::iequals(trimmed(campos), s.every) || !description.empty();
        const std::string link = std::string(s.alias) + ".";
        QueryBuilder q;
        bool first = true;
        if (join) {
            const Source from[] = {{s.table, s.alias}, {s.master, "D"}};
            q.sql("SELECT " + joined_columns(c, from, campos))
                .sql(std::string("FROM ") + s.table + " " + s.alias + " INNER JOIN " + s.master +
                     " D ON D.ID = " + link + s.joined_by);
            if (!description.empty() || (s.described && s.describe_when_joined)) {
                q.sql("WHERE D.DESCRICAO LIKE :Descricao", "Descricao", containing(description));
                first = false;
            }
        } else {
            q.sql("SELECT " + std::string(s.every) + " FROM " + s.table + " " + s.alias)
                .sql("WHERE " + link + s.positive + " > 0");
            first = false;
        }
        add_filters(q, a, s.filters, link, first);
        q.sql(order_by(s.order, link));
        return std::vector<Query>{q.take()};
    });
}

void register_tables(module::Module& m) {
    const Search searches[] = {
        {"GetCursos",
         "cursos",
         {{"Id", "ID"}, {"Descricao", "DESCRICAO", Match::Contains}},
         "Campos",
         {"DESCRICAO"}},
        {"GetDisciplinas",
         "disciplinas",
         {{"Id", "ID"}, {"Descricao", "DESCRICAO", Match::Contains}},
         "Campos",
         {"DESCRICAO"}},
        {"GetDocumentos",
         "documentos",
         {{"Id", "ID"}, {"descricao", "DESCRICAO", Match::Contains}},
         nullptr,
         {"DESCRICAO"}},
        {"GetEventos_Tipo",
         "eventos_tipo",
         {{"Id", "ID"}, {"descricao", "DESCRICAO", Match::Contains}},
         nullptr,
         {"DESCRICAO"}},
        {"GetEventos",
         "eventos",
         {{"Id", "ID"},
          {"Id_eventoTipo", "ID_EVENTO_TIPO"},
          {"descricao", "DESCRICAO", Match::Contains}},
         "Campos",
         {"ID", "ID_EVENTO_TIPO"}},
        {"GetDocentes",
         "docentes",
         {{"Id", "ID"},
          {"descricao", "NOME", Match::Contains},
          {"M", "MANHA"},
          {"T", "TARDE"},
          {"N", "NOITE"}},
         nullptr,
         {"NOME"}},
        {"GetTurmas",
         "turmas",
         {{"Id", "ID"},
          {"IdEmpresa", "ID_EMPRESA"},
          {"IdCurso", "ID_CURSO"},
          {"Descricao", "DESCRICAO", Match::Contains}},
         "Campos",
         {"DESCRICAO"}},
    };
    for (const auto& s : searches) register_search(m, s);

    // Enrolments with their students: the caller's columns may come from either table.
    static const Filter kEnrolment[] = {{"Ano", "ANO"},
                                        {"Id", "ID"},
                                        {"ID_TUR", "ID_TURMA"},
                                        {"ID_ALU", "ID_ALUNO"},
                                        {"ID_RES", "ID_RESPONSAVEL"}};
    m.queries("GetTurmas_Alunos",
              params_of(kEnrolment, {{"ALUNO", ParamType::String}, {"campos", ParamType::String}}),
              [](Call& c) {
                  const auto& a = c.args();
                  const Source from[] = {{"turmas_alunos", "TA"}, {"cliente", "C"}};
                  QueryBuilder q;
                  q.sql("SELECT " + joined_columns(c, from, a.text("campos")))
                      .sql("FROM turmas_alunos TA INNER JOIN cliente C ON C.CODICLI = TA.ID_ALUNO");
                  bool first = true;
                  if (!a.text("ALUNO").empty()) {
                      q.sql("WHERE C.NOME LIKE :ALUNO", "ALUNO", containing(a.text("ALUNO")));
                      first = false;
                  }
                  add_filters(q, a, kEnrolment, "TA.", first);
                  q.sql("ORDER BY TA.ID, TA.ID_TURMA, TA.ID_ALUNO");
                  return std::vector<Query>{q.take()};
              });
}

// Link tables are read under these aliases (and their own names): DA, DC, DD, DOC, DTA, EC and
// ET, with the master table as D.
void register_links(module::Module& m) {
    const LinkSearch links[] = {
        {"GetDisciplinas_Aluno",
         "disciplinas_aluno",
         "DA",
         "DA.*",
         "disciplinas",
         "ID_DISCIPLINA",
         "ID_DISCIPLINA",
         {{"Id_Matricula", "ID_TURMA_ALUNO"}, {"Id_Disciplina", "ID_DISCIPLINA"}},
         {"ID_TURMA_ALUNO", "ID_DISCIPLINA"}},
        {"GetDisciplinas_Curso",
         "disciplinas_curso",
         "DC",
         "DC.*",
         "disciplinas",
         "ID_DISCIPLINA",
         "ID_DISCIPLINA",
         {{"Id_Curso", "ID_CURSO"}, {"Id_Disciplina", "ID_DISCIPLINA"}},
         {"ID_CURSO", "ID_DISCIPLINA"}},
        {"GetDisciplinas_Docente",
         "disciplinas_docente",
         "DD",
         "*",
         "disciplinas",
         "ID_DISCIPLINA",
         "ID_DISCIPLINA",
         {{"Id_Docente", "ID_DOCENTE"}, {"Id_Disciplina", "ID_DISCIPLINA"}},
         {"ID_DOCENTE", "ID_DISCIPLINA"}},
        {"GetDocumentos_curso",
         "documentos_curso",
         "DOC",
         "*",
         "documentos",
         "ID_DOCUMENTO",
         "ID_CURSO",
         {{"Id_curso", "ID_CURSO"}, {"Id_doc", "ID_DOCUMENTO"}},
         {"ID_CURSO", "ID_DOCUMENTO"},
         true,
         true},
        {"GetDoc_Turma_Aluno",
         "doc_turma_aluno",
         "DTA",
         "*",
         "documentos",
         "ID_DOCUMENTO",
         "ID_TURMA_ALUNO",
         {{"id_aluno", "ID_ALUNO"},
          {"Id_Matricula", "ID_TURMA_ALUNO"},
          {"Id_documento", "ID_DOCUMENTO"},
          {"entregue", "ENTREGUE"}},
         {"ID_TURMA_ALUNO"},
         false},
        {"GetEventos_Curso",
         "eventos_curso",
         "EC",
         "*",
         "eventos",
         "ID_EVENTO",
         "ID_CURSO",
         {{"Id_Curso", "ID_CURSO"}, {"ID_Evento", "ID_EVENTO"}},
         {"ID_CURSO", "ID_EVENTO"}},
        {"GetEventos_Turma",
         "eventos_turma",
         "ET",
         "*",
         "eventos",
         "ID_EVENTO",
         "ID_TURMA",
         {{"ID_Turma", "ID_TURMA"}, {"ID_evento", "ID_EVENTO"}},
         {"ID_TURMA", "ID_EVENTO"}},
    };
    for (const auto& l : links) register_link_search(m, l);
}

}  // namespace

void register_searches(module::Module& m) {
    register_tables(m);
    register_links(m);
}

}  // namespace quorvi::methods::school
