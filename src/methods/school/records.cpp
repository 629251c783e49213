/*
 * Describes the school's tables to the batch engine, one description per method: the table, its
 * key, its typed columns and, where needed, the tables whose rows block a delete. No statement is
 * run here; registration only hands these descriptions to the module. Tables with an ID of their
 * own come first, then the tables keyed by the IDs of others. The two groups meet in the delete
 * checks, which name link tables and columns as text, so renaming one means changing it in both
 * places.
 */
#include "methods/school/records.h"

namespace quorvi::methods::school {
namespace {

using namespace module::notation;

// Most members answer an empty text, not "Registro Atualizado", for an empty dataset.
const std::optional<std::string> kBlankWhenEmpty = std::string();

// A table whose rows point to a deleted row by `column`; its refusal puts `before` ahead of the
// row's `named_by`.
module::Dependent naming(const char* table, const char* column, const char* before,
                         const char* named_by) {
    // With "Curso possui " and a row whose DESCRICAO is "RG", the refusal reads "Curso possui RG!
    // não pode ser excluído!". The space that ends `before` is needed, as the parts are simply
    // joined.
    return {table, column, before, named_by, "! não pode ser excluído!"};
}

// Two forms of check appear below: a whole fixed message, or naming(), which puts a column of the
// refused row into the text. That column must be one of the table being deleted from, not of the
// dependent table.
void register_masters(module::Module& m) {
    // The check looks for the course's ID in turmas.ID_CURSO. No empty_answer is given, so an
    // empty dataset gets the engine's default answer.
    m.batch("getInsDelCursos",
            {.table = "cursos",
             .key = {"ID"},
             .columns = {{"ID", Float},
                         {"DESCRICAO", Text},
                         {"IDADE_MINIMA", Float},
                         {"IDADE_MAXIMA", Float},
                         {"LOTACAO", Float},
                         {"OBSERVACAO", Text}},
             .kept_by = {{"turmas", "ID_CURSO", "Curso possui turmas! não pode ser excluído!"}}});

    // A row is held by either link table, so its links have to be removed through
    // getInsDelDisciplinas_Docente and getInsDelDisciplinas_Curso before it can go.
    m.batch("getInsDelDisciplinas",
            {.table = "disciplinas",
             .key = {"ID"},
             .columns = {{"ID", Float},
                         {"DESCRICAO", Text},
                         {"CARGA_HORARIA", Float},
                         {"HORAS_SEMANA", Float},
                         {"OBJETIVO", Text},
                         {"CONTEUDO", Text}},
             .kept_by = {{"disciplinas_docente", "ID_DISCIPLINA",
                          "Disciplinas_docente possui disciplina! não pode ser excluído!"},
                         {"disciplinas_curso", "ID_DISCIPLINA",
                          "Disciplinas_curso possui disciplina! não pode ser excluído!"}},
             .empty_answer = kBlankWhenEmpty});

    // The refusal names the row by NOME, since this table has no DESCRICAO.
    m.batch("getInsDelDocentes",
            {.table = "docentes",
             .key = {"ID"},
             .columns =
                 {{"ID", Float}, {"NOME", Text}, {"MANHA", Text}, {"TARDE", Text}, {"NOITE", Text}},
             .kept_by = {naming("disciplinas_docente", "ID_DOCENTE", "Disciplinas_docente possui ",
                                "NOME")},
             .empty_answer = kBlankWhenEmpty});

    // Both the course links and the enrolments' document rows hold a document, and the start of
    // the message tells the caller which of the two refused.
    m.batch(
        "getInsDelDocumentos",
        {.table = "documentos",
         .key = {"ID"},
         .columns = {{"ID", Float}, {"DESCRICAO", Text}},
         .kept_by = {naming("documentos_curso", "ID_DOCUMENTO", "Curso possui ", "DESCRICAO"),
                     naming("doc_turma_aluno", "ID_DOCUMENTO", "Matrícula possui ", "DESCRICAO")},
         .empty_answer = kBlankWhenEmpty});

    // First link of a chain: a type is held by its events, and an event by its courses and
    // classes. Deleting a type therefore means removing the links, then the events, then the type.
    m.batch(
        "getInsDelEventos_Tipo",
        {.table = "eventos_tipo",
         .key = {"ID"},
         .columns = {{"ID", Float}, {"DESCRICAO", Text}, {"FREQUENCIA", Text}},
         .kept_by = {{"eventos", "ID_EVENTO_TIPO", "Evento possui tipo! não pode ser excluído!"}},
         .empty_answer = kBlankWhenEmpty});

    // ID_EVENTO_TIPO is the column the check of eventos_tipo searches, so the two must keep the
    // same name.
    m.batch(
        "getInsDelEventos",
        {.table = "eventos",
         .key = {"ID"},
         .columns = {{"ID", Float},
                     {"ID_EVENTO_TIPO", Float},
                     {"DESCRICAO", Text},
                     {"MENSAGEM", Text},
                     {"VALOR", Float},
                     {"DESCONTO", Float},
                     {"JUROS", Float},
                     {"DIAVENCIMENTO", Text},
                     {"QUANTIDADE", Int}},
         .kept_by = {{"eventos_curso", "ID_EVENTO", "Curso possui evento! não pode ser excluído!"},
                     {"eventos_turma", "ID_EVENTO", "Turma possui evento! não pode ser excluído!"}},
         .empty_answer = kBlankWhenEmpty});

    // ID_CURSO here is what keeps a course from being deleted while it has classes.
    m.batch("getInsDelTurmas", {.table = "turmas",
                                .key = {"ID"},
                                .columns = {{"ID", Float},
                                            {"ID_EMPRESA", Float},
                                            {"ID_CURSO", Float},
                                            {"DESCRICAO", Text},
                                            {"TOTAL_VAGAS", Float},
                                            {"DATA_INICIO", Date},
                                            {"DATA_FIM", Date},
                                            {"OBSERVACAO", Text},
                                            {"TURNO", Text},
                                            {"SITUACAO", Text}}});

    // The ID of this row is what disciplinas_aluno and doc_turma_aluno store as ID_TURMA_ALUNO.
    // Document rows block the delete; one "D" through getInsDelDoc_Turma_Aluno clears them all for
    // the enrolment.
    m.batch("getInsDelTurmas_Alunos",
            {.table = "turmas_alunos",
             .key = {"ID"},
             .columns = {{"ID", Float},
                         {"ANO", Int},
                         {"ID_TURMA", Float},
                         {"ID_ALUNO", Float},
                         {"ID_RESPONSAVEL", Float},
                         {"OBSERVACAO", Text},
                         {"SITUACAO", Text},
                         {"DESCONTO", Float}},
             .kept_by = {{"doc_turma_aluno", "ID_TURMA_ALUNO",
                          "Doc_turma_aluno possui turmas_alunos. Não pode ser Excluido!"}},
             .empty_answer = kBlankWhenEmpty});
}

// These tables have no ID of their own: a row is found by the combined IDs it ties together. In
// doc_turma_aluno "D" matches only ID_TURMA_ALUNO, less than the key: if enrolment 7 has documents
// 1, 2 and 3, one "D" for 7 removes all three, so one applied after new inserts would remove those
// too.
void register_links(module::Module& m) {
    // The two IDs find the row and the other columns hold its data, so unlike the pure links below
    // it can be changed in place.
    m.batch("getInsDelDisciplinas_Aluno", {.table = "disciplinas_aluno",
                                           .key = {"ID_TURMA_ALUNO", "ID_DISCIPLINA"},
                                           .columns = {{"ID_TURMA_ALUNO", Float},
                                                       {"ID_DISCIPLINA", Int},
                                                       {"NOTA1", Float},
                                                       {"NOTA2", Float},
                                                       {"NOTA3", Float},
                                                       {"NOTA4", Float},
                                                       {"PONTOS", Float},
                                                       {"MEDIA", Float},
                                                       {"RECUPERACAO", Float},
                                                       {"SITUACAO", Text}}});

    // "D" removes every document row of the enrolment: clients send the whole list again.
    m.batch("getInsDelDoc_Turma_Aluno", {.table = "doc_turma_aluno",
                                         .key = {"ID_TURMA_ALUNO", "ID_ALUNO", "ID_DOCUMENTO"},
                                         .columns = {{"ID_TURMA_ALUNO", Float},
                                                     {"ID_ALUNO", Float},
                                                     {"ID_DOCUMENTO", Float},
                                                     {"ENTREGUE", Text}},
                                         .deletes = {{"D", {{"ID_TURMA_ALUNO", Float}}}}});

    // Pure links: the key is the whole row, so there is nothing for "A" to change.
    struct Link {
        const char* method;
        const char* table;
        // Each binding serves twice, its name as part of the key and the whole of it as a column,
        // so key and columns cannot drift apart.
        module::Binding first, second;
    };
    // The column types are given per table: ID_DISCIPLINA is bound as Int here, the other IDs as
    // Float.
    const Link links[] = {
        {"getInsDelDisciplinas_Curso",
         "disciplinas_curso",
         {"ID_CURSO", Float},
         {"ID_DISCIPLINA", Int}},
        {"getInsDelDisciplinas_Docente",
         "disciplinas_docente",
         {"ID_DOCENTE", Float},
         {"ID_DISCIPLINA", Int}},
        {"getInsDelDocumentos_Curso",
         "documentos_curso",
         {"ID_CURSO", Float},
         {"ID_DOCUMENTO", Float}},
        {"getInsDelEventos_Curso", "eventos_curso", {"ID_CURSO", Float}, {"ID_EVENTO", Float}},
        {"getInsDelEventos_Turma", "eventos_turma", {"ID_TURMA", Float}, {"ID_EVENTO", Float}},
    };
    for (const auto& l : links) {
        // For eventos_curso this gives the key ID_CURSO, ID_EVENTO and the same two as columns.
        // `codes` leaves out "A", which would have no column outside the key to set.
        m.batch(l.method, {.table = l.table,
                           .key = {l.first.column, l.second.column},
                           .columns = {l.first, l.second},
                           .codes = "ID"});
    }
}

}  // namespace

// The order of the two calls does not matter to the delete checks, which refer to tables and not
// to registered methods.
void register_records(module::Module& m) {
    register_masters(m);
    register_links(m);
}

}  // namespace quorvi::methods::school
