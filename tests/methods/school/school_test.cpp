// Courses, subjects, teachers, classes, enrolments, documents and fee items through HTTP.
#include <gtest/gtest.h>

#include "method_test.h"

namespace quorvi::test {
namespace {

using dataset::DataType;
using Strings = std::vector<std::string>;

// Identifiers are sent as doubles in these lists, except ID_DISCIPLINA in the marks and course
// links, which is a 32-bit integer. Columns of that type name it in place.
constexpr DataType kText = DataType::AnsiString;
constexpr DataType kNumber = DataType::Double;

// Emptied before each test. The tests count whole tables and reuse small IDs, so a table that a
// new test writes to has to be added here. "cliente" is included because students are stored
// there.
const char* const kTables[] = {"cursos",
                               "disciplinas",
                               "docentes",
                               "documentos",
                               "eventos_tipo",
                               "eventos",
                               "turmas",
                               "turmas_alunos",
                               "disciplinas_aluno",
                               "disciplinas_curso",
                               "disciplinas_docente",
                               "documentos_curso",
                               "doc_turma_aluno",
                               "eventos_curso",
                               "eventos_turma",
                               "cliente"};

// Rows are given as bare values in the order of these columns, so moving or adding a column means
// changing each row that uses the list. The number after a text type is its width.
const std::vector<ColumnDef> kCourse = {{"ID", kNumber},           {"DESCRICAO", kText, 100},
                                        {"IDADE_MINIMA", kNumber}, {"IDADE_MAXIMA", kNumber},
                                        {"LOTACAO", kNumber},      {"OBSERVACAO", kText, 255}};
const std::vector<ColumnDef> kSubject = {
    {"ID", kNumber},           {"DESCRICAO", kText, 100}, {"CARGA_HORARIA", kNumber},
    {"HORAS_SEMANA", kNumber}, {"OBJETIVO", kText, 255},  {"CONTEUDO", kText, 255}};
const std::vector<ColumnDef> kTeacher = {{"ID", kNumber},
                                         {"NOME", kText, 60},
                                         {"MANHA", kText, 1},
                                         {"TARDE", kText, 1},
                                         {"NOITE", kText, 1}};
const std::vector<ColumnDef> kDocument = {{"ID", kNumber}, {"DESCRICAO", kText, 100}};
const std::vector<ColumnDef> kFeeKind = {
    {"ID", kNumber}, {"DESCRICAO", kText, 60}, {"FREQUENCIA", kText, 20}};
const std::vector<ColumnDef> kFee = {
    {"ID", kNumber},          {"ID_EVENTO_TIPO", kNumber}, {"DESCRICAO", kText, 100},
    {"MENSAGEM", kText, 255}, {"VALOR", kNumber},          {"DESCONTO", kNumber},
    {"JUROS", kNumber},       {"DIAVENCIMENTO", kText, 5}, {"QUANTIDADE", DataType::Int32}};
const std::vector<ColumnDef> kClass = {{"ID", kNumber},
                                       {"ID_EMPRESA", kNumber},
                                       {"ID_CURSO", kNumber},
                                       {"DESCRICAO", kText, 100},
                                       {"TOTAL_VAGAS", kNumber},
                                       {"DATA_INICIO", DataType::DateTime},
                                       {"DATA_FIM", DataType::DateTime},
                                       {"OBSERVACAO", kText, 255},
                                       {"TURNO", kText, 20},
                                       {"SITUACAO", kText, 10}};
const std::vector<ColumnDef> kEnrolment = {
    {"ID", kNumber},        {"ANO", DataType::Int32},    {"ID_TURMA", kNumber},
    {"ID_ALUNO", kNumber},  {"ID_RESPONSAVEL", kNumber}, {"OBSERVACAO", kText, 255},
    {"SITUACAO", kText, 5}, {"DESCONTO", kNumber}};
// A mark has no ID of its own; the enrolment and the subject lead the list and stay the same when
// a mark is updated. The ten columns here match the ten expected when a search asks for DA.*.
const std::vector<ColumnDef> kMarks = {
    {"ID_TURMA_ALUNO", kNumber}, {"ID_DISCIPLINA", DataType::Int32},
    {"NOTA1", kNumber},          {"NOTA2", kNumber},
    {"NOTA3", kNumber},          {"NOTA4", kNumber},
    {"PONTOS", kNumber},         {"MEDIA", kNumber},
    {"RECUPERACAO", kNumber},    {"SITUACAO", kText, 10}};
const std::vector<ColumnDef> kEnrolmentDocument = {{"ID_TURMA_ALUNO", kNumber},
                                                   {"ID_ALUNO", kNumber},
                                                   {"ID_DOCUMENTO", kNumber},
                                                   {"ENTREGUE", kText, 1}};
const std::vector<ColumnDef> kCourseSubject = {{"ID_CURSO", kNumber},
                                               {"ID_DISCIPLINA", DataType::Int32}};

class School : public MethodTest {
  protected:
    // Cleaning happens before a test and not after it, so rows left by a failed test can be
    // inspected and still do not reach the next one.
    void SetUp() override {
        MethodTest::SetUp();
        for (const char* t : kTables) sql().execute(std::string("DELETE FROM ") + t);
    }
    // The default condition "1" is true for every row, which lets one statement serve both uses.
    // The condition is pasted in as SQL, and the count comes back as text, hence comparisons such
    // as "2".
    std::string count(const std::string& table, const std::string& where = "1") {
        return scalar_text("SELECT COUNT(*) FROM " + table + " WHERE " + where);
    }
};

// Each case gives the method, its table and columns, the row to insert, the same row changed, and
// the column to look at. That column must differ between the two rows, as MEDIA does with 6.5 and
// 7.25; with equal values an update that did nothing would pass.
TEST_F(School, MembersInsertUpdateAndDeleteByTheirKeys) {
    const std::vector<BatchCase> cases = {
        {"getInsDelCursos",
         "cursos",
         kCourse,
         {"1", "Ingles", "8", "12", "30", ""},
         {"1", "Ingles", "8", "12", "25", ""},
         "LOTACAO"},
        {"getInsDelDocumentos", "documentos", kDocument, {"4", "RG"}, {"4", "CPF"}, "DESCRICAO"},
        {"getInsDelTurmas",
         "turmas",
         kClass,
         {"2", "1", "1", "T1", "20", "2026-02-01 00:00:00", "2026-12-01 00:00:00", "", "M", "A"},
         {"2", "1", "1", "T1", "20", "2026-02-01 00:00:00", "2026-11-30 00:00:00", "", "N", "A"},
         "TURNO"},
        {"getInsDelDisciplinas_Aluno",
         "disciplinas_aluno",
         kMarks,
         {"7", "3", "5", "6", "7", "8", "26", "6.5", "", "AP"},
         {"7", "3", "5", "6", "7", "8", "26", "7.25", "", "AP"},
         "MEDIA"},
        {"getInsDelDoc_Turma_Aluno",
         "doc_turma_aluno",
         kEnrolmentDocument,
         {"7", "9", "4", "N"},
         {"7", "9", "4", "S"},
         "ENTREGUE"},
    };
    for (const auto& c : cases) check_insert_update_delete(c);
}

// With no rows to work on, courses and classes still report success while teachers, subjects and
// enrolments answer with an empty text. Inserts and deletes give the same answer, so the two
// groups differ by method and not by operation.
TEST_F(School, EmptyDatasetsAnswerAsEachMemberAlwaysHas) {
    struct Case {
        std::string method;
        std::vector<ColumnDef> columns;
        std::string answer;
    };
    const Case cases[] = {{"getInsDelCursos", kCourse, "Registro Atualizado"},
                          {"getInsDelTurmas", kClass, "Registro Atualizado"},
                          {"getInsDelDocentes", kTeacher, ""},
                          {"getInsDelDisciplinas", kSubject, ""},
                          {"getInsDelTurmas_Alunos", kEnrolment, ""}};
    for (const auto& c : cases) {
        for (const char* tipo : {"I", "D"})
            EXPECT_EQ(write(c.method, tipo, c.columns, {}), c.answer) << c.method;
    }
}

// Every case inserts one row that others depend on and one that is free, then tries to delete both
// together and finally the free one alone. The dependent rows are written straight into the tables
// first, so each refusal has exactly the cause its message names.
TEST_F(School, DeletesAreRefusedWhileDependentRowsExist) {
    // These rows block the deletes below: course 10 has a class, subject 20 has a teacher and a
    // course, subject 21 only a course, document 30 belongs to a course, document 31 to enrolment
    // 60, fee kind 40 to fee 50, and fee 51 to class 1.
    sql().execute("INSERT INTO turmas (ID, ID_CURSO) VALUES (1, 10)");
    sql().execute("INSERT INTO disciplinas_docente (ID_DOCENTE, ID_DISCIPLINA) VALUES (5, 20)");
    sql().execute(
        "INSERT INTO disciplinas_curso (ID_CURSO, ID_DISCIPLINA) VALUES (10, 20), (10, 21)");
    sql().execute("INSERT INTO documentos_curso (ID_CURSO, ID_DOCUMENTO) VALUES (10, 30)");
    sql().execute(
        "INSERT INTO doc_turma_aluno (ID_TURMA_ALUNO, ID_ALUNO, ID_DOCUMENTO) VALUES (60, 1, 31)");
    sql().execute("INSERT INTO eventos (ID, ID_EVENTO_TIPO) VALUES (50, 40)");
    sql().execute("INSERT INTO eventos_turma (ID_TURMA, ID_EVENTO) VALUES (1, 51)");
    // Both rows are complete and follow the column order, so element 0 is the ID used in the
    // queries of the loop. The answer is the exact refusal text, which for teachers and documents
    // includes the name of the refused row.
    struct Case {
        std::string method, table;
        std::vector<ColumnDef> columns;
        std::vector<std::string> refused, free;
        std::string answer;
    };
    const Case cases[] = {
        {"getInsDelCursos",
         "cursos",
         kCourse,
         {"10", "A", "", "", "", ""},
         {"11", "B", "", "", "", ""},
         "Curso possui turmas! não pode ser excluído!"},
        // Used by a teacher and by courses: the teacher is asked first.
        {"getInsDelDisciplinas",
         "disciplinas",
         kSubject,
         {"20", "Mat", "", "", "", ""},
         {"22", "Fis", "", "", "", ""},
         "Disciplinas_docente possui disciplina! não pode ser excluído!"},
        {"getInsDelDisciplinas",
         "disciplinas",
         kSubject,
         {"21", "Geo", "", "", "", ""},
         {"22", "Fis", "", "", "", ""},
         "Disciplinas_curso possui disciplina! não pode ser excluído!"},
        {"getInsDelDocentes",
         "docentes",
         kTeacher,
         {"5", "Ana", "S", "N", "N"},
         {"6", "Bia", "S", "N", "N"},
         "Disciplinas_docente possui Ana! não pode ser excluído!"},
        {"getInsDelDocumentos",
         "documentos",
         kDocument,
         {"30", "RG"},
         {"32", "CPF"},
         "Curso possui RG! não pode ser excluído!"},
        {"getInsDelDocumentos",
         "documentos",
         kDocument,
         {"31", "Foto"},
         {"32", "CPF"},
         "Matrícula possui Foto! não pode ser excluído!"},
        {"getInsDelEventos_Tipo",
         "eventos_tipo",
         kFeeKind,
         {"40", "Mensal", "M"},
         {"41", "Anual", "A"},
         "Evento possui tipo! não pode ser excluído!"},
        {"getInsDelEventos",
         "eventos",
         kFee,
         {"51", "40", "Taxa", "", "1", "0", "0", "5", "1"},
         {"52", "40", "Livro", "", "1", "0", "0", "5", "1"},
         "Turma possui evento! não pode ser excluído!"},
        {"getInsDelTurmas_Alunos",
         "turmas_alunos",
         kEnrolment,
         {"60", "2026", "1", "1", "2", "", "A", "0"},
         {"61", "2026", "1", "1", "2", "", "A", "0"},
         "Doc_turma_aluno possui turmas_alunos. Não pode ser Excluido!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        // Free rows 22 and 32 each serve two cases. Clearing the IDs directly keeps rows left by a
        // failed case from upsetting the counts of the next.
        sql().execute("DELETE FROM " + c.table + " WHERE ID IN (" + c.refused[0] + ", " +
                      c.free[0] + ")");
        // Stops the test when the insert fails, since the counts below mean something only if both
        // rows exist.
        ASSERT_EQ(write(c.method, "I", c.columns, {c.refused, c.free}), "Registro Atualizado");
        // One refused row cancels the whole delete.
        EXPECT_EQ(write(c.method, "D", c.columns, {c.free, c.refused}), c.answer);
        // The free row came first in the list, so finding both rows shows that it was not deleted
        // on the way to the refused one.
        EXPECT_EQ(count(c.table, "ID IN (" + c.refused[0] + ", " + c.free[0] + ")"), "2");
        // Sent alone, the same free row can be deleted, which ties the earlier refusal to the
        // other row in the list.
        EXPECT_EQ(write(c.method, "D", c.columns, {c.free}), "Registro Atualizado");
        EXPECT_EQ(count(c.table, "ID = " + c.free[0]), "0");
    }
}

// Course 10 has no class, so a working check would let it go. Here the check itself cannot run,
// and that must count as a refusal, not as "no dependents found".
TEST_F(School, ADeleteWhoseCheckFailsIsRefusedWithTheError) {
    sql().execute("INSERT INTO cursos (ID, DESCRICAO) VALUES (10, 'Ingles')");
    // With the table out of the way, the query that looks for classes of the course fails in the
    // database.
    sql().execute("RENAME TABLE turmas TO turmas_fora");
    const std::string answer = write("getInsDelCursos", "D", kCourse, {{"10", "", "", "", "", ""}});
    // Renamed back before any expectation, because the next SetUp deletes from turmas and needs
    // the table under its own name.
    sql().execute("RENAME TABLE turmas_fora TO turmas");
    // The database's error names the table it could not find, so seeing "turmas" in the answer
    // shows that the cause reached the caller.
    EXPECT_NE(answer.find("turmas"), std::string::npos) << answer;
    EXPECT_NE(answer, "Registro Atualizado");
    EXPECT_EQ(count("cursos"), "1");
}

// Two link tables delete differently: enrolment documents go by the enrolment alone, course
// subjects by both of their columns. A course subject consists only of its key, so there is
// nothing to update and code "A" is answered with an error.
TEST_F(School, LinksDeleteByTheirWholeKeyAndHaveNoUpdate) {
    sql().execute(
        "INSERT INTO doc_turma_aluno (ID_TURMA_ALUNO, ID_ALUNO, ID_DOCUMENTO) VALUES (7, 1, 1), "
        "(7, 1, 2), (8, 2, 1)");
    // One row names the enrolment: all of its documents go.
    EXPECT_EQ(write("getInsDelDoc_Turma_Aluno", "D", kEnrolmentDocument, {{"7", "1", "2", "S"}}),
              "Registro Atualizado");
    // The request named document 2 of enrolment 7, yet documents 1 and 2 are both gone; only the
    // row of enrolment 8 is left.
    EXPECT_EQ(count("doc_turma_aluno"), "1");

    ASSERT_EQ(write("getInsDelDisciplinas_Curso", "I", kCourseSubject, {{"1", "2"}, {"1", "3"}}),
              "Registro Atualizado");
    // Both links belong to course 1, so a delete by course alone would remove the pair. Subject 2
    // surviving shows that the subject is compared too.
    EXPECT_EQ(write("getInsDelDisciplinas_Curso", "D", kCourseSubject, {{"1", "3"}}),
              "Registro Atualizado");
    EXPECT_EQ(scalar_text("SELECT GROUP_CONCAT(ID_DISCIPLINA) FROM disciplinas_curso"), "2");
    const auto update = write("getInsDelDisciplinas_Curso", "A", kCourseSubject, {{"1", "2"}});
    EXPECT_NE(update.find("no statement"), std::string::npos) << update;
}

TEST_F(School, SearchesFilterByTrimmedIdentifiersAndContainedTexts) {
    // Course 0 is there to be left out: the search without filters expects only 3, 2 and 1. The
    // shared word "Ingles" lets a text filter match two courses and miss the third.
    sql().execute(
        "INSERT INTO cursos (ID, DESCRICAO, LOTACAO) VALUES (0, 'Zero', 1), (1, 'Ingles basico', "
        "2), (2, 'Ingles avancado', 3), (3, 'Espanhol', 4)");
    sql().execute(
        "INSERT INTO docentes (ID, NOME, MANHA, TARDE) VALUES (1, 'Ana', 'S', 'N'), (2, 'Bia', "
        "'S', "
        "'S'), (3, 'Ana Clara', 'N', 'S')");
    struct Case {
        std::string path, column;
        Strings values;
    };
    // Values are compared in order: courses come back with the highest ID first, teachers with the
    // lowest. " 2 " finds course 2 once its blanks are trimmed, "ngles" matches inside the word,
    // and S/S asks for morning and afternoon together, which only Bia has.
    const Case cases[] = {
        {"GetCursos///*", "ID", {"3", "2", "1"}},
        {"GetCursos/%202%20//ID,DESCRICAO", "DESCRICAO", {"Ingles avancado"}},
        {"GetCursos//ngles/ID", "ID", {"2", "1"}},
        {"GetDocentes//Ana///", "ID", {"1", "3"}},
        {"GetDocentes///S/S/", "NOME", {"Bia"}},
    };
    for (const auto& c : cases) EXPECT_EQ(column(query(c.path), c.column), c.values) << c.path;
    // Asking for ID alone must return one column, so the column list shapes the result and is not
    // merely checked.
    EXPECT_EQ(query("GetCursos//ngles/ID").columns.size(), 1u);

    // Caller columns are names of the table, nothing more.
    for (const char* path : {"GetCursos///ID%20FROM%20cursos%3B%20DROP%20TABLE%20cursos",
                             "GetCursos///SLEEP(1)", "GetCursos///NOPE"}) {
        // The raw reply is read here because an error is expected in place of a dataset.
        const auto r = get(path);
        EXPECT_NE(r.body.find("\"error\""), std::string::npos) << path << ": " << r.body;
    }
    // All four seeded courses are still there, including course 0, which the searches do not show.
    EXPECT_EQ(count("cursos"), "4");
}

TEST_F(School, LinkSearchesJoinTheirMasterOnlyWhenAsked) {
    sql().execute(
        "INSERT INTO disciplinas (ID, DESCRICAO) VALUES (1, 'Matematica'), (2, 'Fisica')");
    // Enrolment 7 holds the edge cases: subject 0 is never listed, and subject 3 has no row in
    // disciplinas, so it appears only while the subjects are not joined. Enrolment 8 shares
    // subject 1 for the search by subject.
    sql().execute(
        "INSERT INTO disciplinas_aluno (ID_TURMA_ALUNO, ID_DISCIPLINA, MEDIA) VALUES (7, 1, 8), "
        "(7, 2, 6), (7, 0, 1), (8, 1, 9), (7, 3, 5)");
    // Document 2 has a NULL description, which matches no text, not even an empty one, so it
    // disappears as soon as the description is compared.
    sql().execute("INSERT INTO documentos (ID, DESCRICAO) VALUES (1, 'RG'), (2, NULL)");
    sql().execute("INSERT INTO documentos_curso (ID_CURSO, ID_DOCUMENTO) VALUES (4, 1), (4, 2)");
    struct Case {
        std::string path, column;
        Strings values;
        std::size_t columns;
    };
    // The column count shows whether the join took place. For marks, * gives 16, the 10 mark
    // columns and the 6 of the subject, while DA.* gives 10. For course documents, * stays on the
    // link table with its 2 columns and keeps document 2.
    const Case cases[] = {
        // The marks alone: subjects above 0, even without a subject row.
        {"GetDisciplinas_Aluno/7///DA.*", "ID_DISCIPLINA", {"1", "2", "3"}, 10},
        // Any other list joins the subjects, which drops marks of unknown subjects.
        {"GetDisciplinas_Aluno/7///DA.ID_DISCIPLINA,%20D.DESCRICAO",
         "DESCRICAO",
         {"Matematica", "Fisica"},
         2},
        {"GetDisciplinas_Aluno/7///disciplinas_aluno.MEDIA,DESCRICAO", "MEDIA", {"8", "6"}, 2},
        {"GetDisciplinas_Aluno//1/Mat/DA.*", "ID_TURMA_ALUNO", {"7", "8"}, 10},
        {"GetDisciplinas_Aluno/7///*", "DESCRICAO", {"Matematica", "Fisica"}, 16},
        {"GetDocumentos_curso/4///*", "ID_DOCUMENTO", {"1", "2"}, 2},
        // Joined, the description applies even when empty: documents without one drop out.
        {"GetDocumentos_curso/4///DOC.ID_DOCUMENTO", "ID_DOCUMENTO", {"1"}, 1},
    };
    for (const auto& c : cases) {
        const auto ds = query(c.path);
        EXPECT_EQ(column(ds, c.column), c.values) << c.path;
        EXPECT_EQ(ds.columns.size(), c.columns) << c.path;
    }
    // An unknown alias, a name outside the subject's columns and text following a column name must
    // each be answered with an error.
    for (const char* path : {"GetDisciplinas_Aluno/7///X.*", "GetDisciplinas_Aluno/7///D.SENHA",
                             "GetDisciplinas_Aluno/7///DA.MEDIA)%20UNION%20SELECT%201"}) {
        const auto r = get(path);
        EXPECT_NE(r.body.find("\"error\""), std::string::npos) << path << ": " << r.body;
    }
}

// An enrolment holds only the student's number; the name comes from cliente. The first part of the
// path is the year and the sixth is a piece of the student's name.
TEST_F(School, EnrolmentsAreSearchedWithTheirStudents) {
    sql().execute("INSERT INTO cliente (CODICLI, NOME) VALUES (1, 'Joao Silva'), (2, 'Maria')");
    sql().execute(
        "INSERT INTO turmas_alunos (ID, ANO, ID_TURMA, ID_ALUNO) VALUES (1, 2026, 5, 1), "
        "(2, 2026, 5, 2), (3, 2025, 5, 1)");
    // Each filter removes one row: enrolment 2 has the right year but belongs to Maria, and
    // enrolment 3 is Joao's but from 2025. Only enrolment 1 meets both.
    const auto ds = query("GetTurmas_Alunos/2026/////Silva/TA.ID,%20C.NOME");
    EXPECT_EQ(column(ds, "ID"), (Strings{"1"}));
    EXPECT_EQ(column(ds, "NOME"), (Strings{"Joao Silva"}));
    // With every filter empty nothing is left out, and the enrolments come back in ascending ID
    // order.
    EXPECT_EQ(column(query("GetTurmas_Alunos///////*"), "ID"), (Strings{"1", "2", "3"}));
}

}  // namespace
}  // namespace quorvi::test
