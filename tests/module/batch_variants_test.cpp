// The batch engine's variants that domain methods declare: keys numbered by the server, writes
// of two lists that must each hold one dataset, values the server supplies, codes of a member's
// own, and guarded deletes.
#include <gtest/gtest.h>

#include <future>
#include <optional>
#include <set>

#include "module_fixture.h"

namespace quorvi::test {
namespace {

using dataset::DataType;
using db::BindingType;

// The prefix of the path result_of posts to. It adds the member's name between two %22, the
// escaped double quote, so a call of TestNumbered goes to /datasnap/rest/TSM/%22TestNumbered%22/.
constexpr const char* kTsm = "/datasnap/rest/TSM/";

// Cells are sent as text and matched to these columns by position: {"999", "a"} is CODIGO 999 with
// NOME 'a'. A column added here needs a cell in each row sent with it.
const std::vector<ColumnDef> kColumns = {{"CODIGO", DataType::Int32},
                                         {"NOME", DataType::AnsiString, 40}};

// The tests call members over HTTP and then read the tables directly through sql(), so an answer
// is checked against what was really stored. SetUp makes the tables that the members in declare
// name; the two must agree on tables and columns.
class BatchVariants : public ServerFixture {
  protected:
    // The tables are made when absent and emptied each time, because nothing here drops them: the
    // exact key lists and counts below hold only if rows of an earlier test are gone.
    void SetUp() override {
        ServerFixture::SetUp();
        for (const char* t : {"variant_head", "variant_item"}) {
            sql().execute(std::string("CREATE TABLE IF NOT EXISTS ") + t +
                          " (CODIGO INT NOT NULL PRIMARY KEY, NOME VARCHAR(40) NOT NULL)");
            sql().execute(std::string("DELETE FROM ") + t);
        }
        // HEAD is not unique, as one head may have several children. The table is InnoDB because
        // the guarded delete expects removed children to come back on a rollback, which a table
        // without transactions could not do.
        sql().execute(
            "CREATE TABLE IF NOT EXISTS variant_child (HEAD INT NOT NULL, NOME VARCHAR(40)) "
            "ENGINE=InnoDB");
        sql().execute(
            "CREATE TABLE IF NOT EXISTS variant_stamp (CODIGO INT NOT NULL PRIMARY KEY, "
            "NOME VARCHAR(40), DONO INT, MARCA VARCHAR(1), DIA DATE)");
        for (const char* t : {"variant_child", "variant_stamp"})
            sql().execute(std::string("DELETE FROM ") + t);
    }

    void declare(module::Module& m) override {
        // With computed_key the server chooses CODIGO for inserted rows only; key still names the
        // column by which updates and deletes find theirs. With 12 as the highest stored key, the
        // next insert gets 13.
        m.batch("TestNumbered",
                {.table = "variant_head",
                 .key = {"CODIGO"},
                 .columns = {{"CODIGO", BindingType::Integer}, {"NOME", BindingType::Text}},
                 .computed_key = "CODIGO"});
        // Rows with an item are kept; a head's children go with it; head 99 cannot lose its
        // children.
        auto guarded = plain("variant_head");
        // A head is refused while variant_item holds a row with the same CODIGO. The answer is the
        // message followed by the row's NOME: for head 3, 'tres', it is "Item possui tres". The
        // trailing space in the message is therefore needed.
        guarded.kept_by = {{.table = "variant_item",
                            .column = "CODIGO",
                            .message = "Item possui ",
                            .named_by = "NOME"}};
        guarded.empty_answer = "";
        // Runs for a row about to be deleted, with its key values in the order of .key, so key[0]
        // is CODIGO. It deletes the children before it throws for 99, which lets the test see that
        // this work is undone along with the head's.
        guarded.before_delete = [](module::Call& c, const std::vector<db::Value>& key) {
            c.db().execute("DELETE FROM variant_child WHERE HEAD = :k", {{"k", key[0]}});
            if (key[0] == db::Value(99)) throw std::runtime_error("children of 99 stay");
        };
        m.batch("TestGuarded", guarded);
        // MARCA and DIA have a source of their own, so what the caller sends for them is ignored
        // on insert and on update. DONO is written by an insert and left alone by "A". "R" is an
        // extra code with its own key and column list; columns outside that list stay as stored.
        m.batch("TestStamped", {.table = "variant_stamp",
                                .key = {"CODIGO"},
                                .columns = {{"CODIGO", BindingType::Integer},
                                            {"NOME", BindingType::Text},
                                            {"DONO", BindingType::Integer},
                                            {"MARCA", BindingType::Text, module::constant("S")},
                                            {"DIA", BindingType::Date, module::server_date}},
                                .insert_only = {"DONO"},
                                .updates = {{"R", {"CODIGO"}, {{"NOME", BindingType::Text}}}}});
        m.recording("TestTwoLists",
                    {{"Tipo", module::ParamType::String},
                     {"dsHead", module::ParamType::DataSets},
                     {"dsItem", module::ParamType::DataSets}},
                    [](module::Call& c) {
                        // Both lists are taken before the first apply_batch, since single_dataset
                        // throws unless the list holds one dataset. Moving the second check below
                        // the first write would leave heads stored when the item list is
                        // malformed.
                        const auto& head = module::single_dataset(c, "dsHead");
                        const auto& item = module::single_dataset(c, "dsItem");
                        const auto tipo = c.args().text("Tipo");
                        // The two batches are separate units of work: when the item batch fails,
                        // the heads applied just before it stay.
                        module::apply_batch(c, plain("variant_head"), tipo, head);
                        module::apply_batch(c, plain("variant_item"), tipo, item);
                    });
    }

    // Static so that the handler of TestTwoLists, a lambda that captures nothing, can call it. It
    // returns a fresh spec, which declare extends for TestGuarded without touching the other
    // users.
    static module::BatchSpec plain(std::string table) {
        return {.table = std::move(table),
                .key = {"CODIGO"},
                .columns = {{"CODIGO", BindingType::Integer}, {"NOME", BindingType::Text}}};
    }

    // Refusals and database errors also arrive with status 200, as text in the first element of
    // "result", so callers compare the text to tell success from failure. The status check is an
    // EXPECT because an ASSERT cannot be used in a function that returns a value.
    std::string result_of(HttpClient& c, const std::string& method, const std::string& body) {
        auto r = c.request("POST", kTsm + ("%22" + method + "%22/"), body);
        EXPECT_EQ(r.status, 200u) << r.body;
        return nlohmann::json::parse(r.body)["result"][0].get<std::string>();
    }

    // Sorted by key, so the expected lists do not depend on storage order. The dereference relies
    // on CODIGO being a non-null INT that arrives as a 64-bit integer.
    std::vector<std::int64_t> keys(const char* table) {
        std::vector<std::int64_t> out;
        for (const auto& row :
             sql().fetch_all(std::string("SELECT CODIGO FROM ") + table + " ORDER BY CODIGO").rows)
            out.push_back(*row[0].get_if<std::int64_t>());
        return out;
    }
};

TEST_F(BatchVariants, NewRowsAreNumberedAfterTheHighestKeyWhateverTheyCarry) {
    // The highest key is inserted first, so numbering from the last inserted row would give 4
    // instead of 13.
    sql().execute("INSERT INTO variant_head VALUES (12, 'doze'), (3, 'tres')");
    HttpClient c(port_);
    // Neither the 999 nor the empty key is used: the rows become 13 and 14, one after the other
    // from the stored maximum of 12.
    EXPECT_EQ(result_of(c, "TestNumbered",
                        tipo_and_list("I", dataset_list_json(kColumns, {{"999", "a"}, {"", "b"}}))),
              "Registro Atualizado");
    EXPECT_EQ(keys("variant_head"), (std::vector<std::int64_t>{3, 12, 13, 14}));
    // Shows that numbers follow the order of the rows sent: "b" came second and has the second
    // number.
    EXPECT_EQ(sql().scalar("SELECT NOME FROM variant_head WHERE CODIGO = 14"), db::Value("b"));

    // Updates and deletes still find their rows by the received key.
    EXPECT_EQ(result_of(c, "TestNumbered",
                        tipo_and_list("A", dataset_list_json(kColumns, {{"13", "treze"}}))),
              "Registro Atualizado");
    EXPECT_EQ(sql().scalar("SELECT NOME FROM variant_head WHERE CODIGO = 13"), db::Value("treze"));
    // The empty name does not matter here, as a delete looks only at the key.
    EXPECT_EQ(
        result_of(c, "TestNumbered", tipo_and_list("D", dataset_list_json(kColumns, {{"3", ""}}))),
        "Registro Atualizado");
    EXPECT_EQ(keys("variant_head"), (std::vector<std::int64_t>{12, 13, 14}));
}

// Eight calls of five rows compete for the next number on a table that starts empty. If two calls
// read the same highest key, one would meet a duplicate and answer with an error instead of
// "Registro Atualizado".
TEST_F(BatchVariants, ConcurrentCallsNeverComputeTheSameKey) {
    constexpr int kCalls = 8;
    constexpr int kRows = 5;
    std::vector<std::vector<std::string>> rows(kRows, {"", "x"});
    const auto body = tipo_and_list("I", dataset_list_json(kColumns, rows));
    std::vector<std::future<std::string>> calls;
    for (int i = 0; i < kCalls; ++i) {
        // Each task opens its own client, so the requests really overlap. The body is shared by
        // reference and only read; it outlives the tasks because their futures are waited for
        // before the test ends.
        calls.push_back(std::async(std::launch::async, [&] {
            HttpClient c(port_);
            return result_of(c, "TestNumbered", body);
        }));
    }
    for (auto& f : calls) EXPECT_EQ(f.get(), "Registro Atualizado");
    const auto stored = keys("variant_head");
    // An ASSERT, since front() and back() need a non-empty list. The primary key makes the 40 keys
    // distinct, so a lowest of 1 and a highest of 40 prove that they are 1 to 40 without a gap.
    ASSERT_EQ(stored.size(), std::size_t{kCalls * kRows});
    EXPECT_EQ(stored.front(), 1);
    EXPECT_EQ(stored.back(), kCalls * kRows);
}

TEST_F(BatchVariants, TwoListsAreBothCheckedBeforeEitherIsWritten) {
    HttpClient c(port_);
    const auto one = dataset_list_json(kColumns, {{"1", "um"}});
    // The closing 2 makes this a list of two datasets, which single_dataset refuses.
    const auto two = dataset_list_json(kColumns, {{"2", "dois"}}, dataset::JsonLayout::Berlin, 2);
    // The lists are already JSON and go in as they are; only tipo needs quotes. The order is that
    // of the declared parameters: Tipo, dsHead, dsItem.
    auto body = [](const std::string& tipo, const std::string& a, const std::string& b) {
        return R"({"_parameters":[")" + tipo + "\"," + a + "," + b + "]}";
    };
    // The faulty list is the second one on purpose: the head list alone could have been written,
    // so an empty variant_head proves that the check of dsItem came first.
    EXPECT_TRUE(result_of(c, "TestTwoLists", body("I", one, two))
                    .starts_with("Assertion failure (batch_engine.cpp, line "));
    EXPECT_TRUE(keys("variant_head").empty());

    EXPECT_EQ(result_of(c, "TestTwoLists", body("I", one, one)), "Registro Atualizado");
    EXPECT_EQ(keys("variant_head"), std::vector<std::int64_t>{1});
    EXPECT_EQ(keys("variant_item"), std::vector<std::int64_t>{1});

    // The second list fails on a duplicate key: the first stays applied, the answer is the
    // database's message.
    EXPECT_TRUE(
        result_of(c, "TestTwoLists", body("I", dataset_list_json(kColumns, {{"5", "cinco"}}), one))
            .starts_with("Duplicate entry"));
    EXPECT_EQ(keys("variant_head"), (std::vector<std::int64_t>{1, 5}));
}

TEST_F(BatchVariants, AGuardedDeleteChecksEveryRowFirstAndDeletesAllOrNothing) {
    // Head 1 is free to go and has two children, 2 and 3 are held by items, and 99 passes the item
    // check but fails in before_delete.
    sql().execute("INSERT INTO variant_head VALUES (1, 'um'), (2, 'dois'), (3, 'tres'), (99, 'x')");
    sql().execute("INSERT INTO variant_item VALUES (2, 'doc'), (3, 'doc')");
    sql().execute("INSERT INTO variant_child VALUES (1, 'a'), (1, 'b'), (99, 'c')");
    HttpClient c(port_);
    const auto remove = [&](std::vector<std::vector<std::string>> rows) {
        return result_of(c, "TestGuarded", tipo_and_list("D", dataset_list_json(kColumns, rows)));
    };
    const auto children = [&] { return sql().scalar("SELECT COUNT(*) FROM variant_child"); };

    // The refused rows come after a clean one: nothing is deleted, the last refusal answers.
    EXPECT_EQ(remove({{"1", "um"}, {"2", "dois"}, {"3", "tres"}}), "Item possui tres");
    EXPECT_EQ(keys("variant_head"), (std::vector<std::int64_t>{1, 2, 3, 99}));
    EXPECT_EQ(children(), db::Value(3));

    // A failure while removing dependants undoes the rows removed before it.
    EXPECT_EQ(remove({{"1", ""}, {"99", ""}}), "children of 99 stay");
    // Head 1 and its two children had been deleted when 99 threw. All four heads and three
    // children are still there, so the whole call is one transaction, the hook's own deletes
    // included.
    EXPECT_EQ(keys("variant_head"), (std::vector<std::int64_t>{1, 2, 3, 99}));
    EXPECT_EQ(children(), db::Value(3));

    // A check that cannot run refuses with its error.
    sql().execute("RENAME TABLE variant_item TO variant_item_away");
    // With its table renamed the item check fails in the database, and the error names the missing
    // table. The name is restored before the expectations, so that the calls below find the table
    // again.
    const auto answer = remove({{"1", ""}});
    sql().execute("RENAME TABLE variant_item_away TO variant_item");
    EXPECT_NE(answer.find("variant_item"), std::string::npos) << answer;
    EXPECT_EQ(keys("variant_head"), (std::vector<std::int64_t>{1, 2, 3, 99}));

    EXPECT_EQ(remove({}), "");  // this member answers an empty text for no rows
    EXPECT_EQ(remove({{"1", ""}}), "Registro Atualizado");
    EXPECT_EQ(keys("variant_head"), (std::vector<std::int64_t>{2, 3, 99}));
    // Both children of head 1 went with it; the one left belongs to 99.
    EXPECT_EQ(children(), db::Value(1));
}

TEST_F(BatchVariants, ServerValuesOwnerColumnsAndCodesOfAMembersOwn) {
    const std::vector<ColumnDef> columns = {{"CODIGO", DataType::Int32},
                                            {"NOME", DataType::AnsiString, 40},
                                            {"DONO", DataType::Int32},
                                            {"MARCA", DataType::AnsiString, 1},
                                            {"DIA", DataType::DateTime}};
    HttpClient c(port_);
    const auto send = [&](const std::string& tipo, std::vector<std::vector<std::string>> rows) {
        return result_of(c, "TestStamped", tipo_and_list(tipo, dataset_list_json(columns, rows)));
    };
    // The date is compared inside the database, so the fourth value is 1 when DIA is the server's
    // current day. at(0) throws if nothing was stored.
    const auto row = [&] {
        return sql()
            .fetch_all("SELECT NOME, DONO, MARCA, DIA = CURDATE() FROM variant_stamp")
            .rows.at(0);
    };
    // The sent 'N' and the date in 2001 must lose to 'S' and today, while DONO takes the sent 7.
    EXPECT_EQ(send("I", {{"1", "um", "7", "N", "2001-02-03 00:00:00"}}), "Registro Atualizado");
    EXPECT_EQ(row(), (std::vector<db::Value>{"um", 7, "S", 1}));

    // Puts both server columns out of date by hand, so that the next call can only pass if an
    // update writes them again.
    sql().execute("UPDATE variant_stamp SET MARCA = 'N', DIA = '2001-01-01'");
    // Sends owner 8, yet 7 must remain: DONO is fixed by the insert.
    EXPECT_EQ(send("A", {{"1", "one", "8", "N", ""}}), "Registro Atualizado");
    EXPECT_EQ(row(), (std::vector<db::Value>{"one", 7, "S", 1}));

    // "R" sets only its own columns, and needs only them and its key.
    sql().execute("UPDATE variant_stamp SET MARCA = 'N'");
    EXPECT_EQ(result_of(c, "TestStamped",
                        tipo_and_list("R", dataset_list_json(kColumns, {{"1", "uno"}}))),
              "Registro Atualizado");
    // MARCA keeps the 'N' set by hand, which shows that "R" does not refresh the server's columns.
    // DIA still holds the day written by "A".
    EXPECT_EQ(row(), (std::vector<db::Value>{"uno", 7, "N", 1}));
    // "X" is neither a standard code nor one declared in .updates, so the call ends in an error
    // text.
    EXPECT_NE(send("X", {{"1", "x", "", "", ""}}).find("nothing to execute"), std::string::npos);
}

// The members whose refusal names the row: a delete sent with the key alone is refused by the
// stored row's name while a dependent exists, and done otherwise; a name sent with the row is the
// one the refusal gives.
TEST_F(BatchVariants, ADeleteSentWithItsKeyAloneIsRefusedByNameOrDone) {
    for (const char* t :
         {"programas", "telas", "telas_acesso", "niveis", "usu", "docentes", "disciplinas_docente",
          "documentos", "documentos_curso", "doc_turma_aluno"})
        sql().execute(std::string("DELETE FROM ") + t);
    // Each member gets at least one row with a dependent and one without. Program 1 is held by its
    // two telas and program 2 by none.
    sql().execute("INSERT INTO programas VALUES ('1', 'Um'), ('2', 'Dois')");
    sql().execute(
        "INSERT INTO telas (ID_PROGRAMA, ID, DESCRICAO) VALUES ('1', '10', 'Caixa'), "
        "('1', '11', 'Livre')");
    // Holds tela 10 of program 1 and leaves 11 free, so both outcomes can be had within one
    // program.
    sql().execute(
        "INSERT INTO telas_acesso (ID, ID_NIVEL, ID_PROGRAMA, ID_TELA) VALUES "
        "(1, 5, '1', '10')");
    sql().execute("INSERT INTO niveis VALUES (5, 'Gerente'), (6, 'Livre')");
    sql().execute("INSERT INTO usu (CODI, USUARIO, ID_NIVEL) VALUES (1, 'ANA', 5)");
    sql().execute("INSERT INTO docentes (ID, NOME) VALUES (5, 'Ana'), (6, 'Bia')");
    sql().execute("INSERT INTO disciplinas_docente (ID_DOCENTE, ID_DISCIPLINA) VALUES (5, 20)");
    // Document 30 is held by a course and 31 by a student's enrolment, two guards with different
    // messages; 32 is held by neither.
    sql().execute(
        "INSERT INTO documentos (ID, DESCRICAO) VALUES (30, 'RG'), (31, 'Foto'), "
        "(32, 'CPF')");
    sql().execute("INSERT INTO documentos_curso (ID_CURSO, ID_DOCUMENTO) VALUES (10, 30)");
    sql().execute(
        "INSERT INTO doc_turma_aluno (ID_TURMA_ALUNO, ID_ALUNO, ID_DOCUMENTO) VALUES (60, 1, 31)");

    // The members receive ID in different types: text for programas and telas, a double for
    // docentes and documentos, an Int32 for niveis.
    const ColumnDef text_id = {"ID", DataType::AnsiString, 20};
    const ColumnDef number_id = {"ID", DataType::Double};
    const ColumnDef program = {"ID_PROGRAMA", DataType::AnsiString, 20};
    const ColumnDef name = {"DESCRICAO", DataType::AnsiString, 60};
    struct Case {
        std::string method;
        std::vector<ColumnDef> columns;
        std::vector<std::vector<std::string>> rows;
        std::string answer;
        std::string table, left;  // the rows left in the member's table
    };
    // The order matters, as the cases share the tables: a member's refusals come before the delete
    // that succeeds. Where a refused list has two rows, one of them is free to go, so an unchanged
    // count shows that it was kept too. For documentos the counts run 3, 3, 2.
    const std::vector<Case> cases = {
        {"getInsDelProgramas",
         {text_id},
         {{"2"}, {"1"}},
         "Telas possui Um, não pode ser excluído! ",
         "programas",
         "2"},
        {"getInsDelProgramas",
         {text_id, name},
         {{"1", "Como enviado"}},
         "Telas possui Como enviado, não pode ser excluído! ",
         "programas",
         "2"},
        {"getInsDelProgramas", {text_id}, {{"2"}}, "Registro Atualizado", "programas", "1"},
        {"getInsDelTelas",
         {program, text_id},
         {{"1", "10"}, {"1", "11"}},
         "Telas_acesso possui Caixa, não pode ser excluído! ",
         "telas",
         "2"},
        {"getInsDelTelas", {program, text_id}, {{"1", "11"}}, "Registro Atualizado", "telas", "1"},
        {"getInsDelNiveis",
         {{"ID", DataType::Int32}},
         {{"6"}, {"5"}},
         "usuario possui Gerente, não pode ser excluído! ",
         "niveis",
         "2"},
        {"getInsDelNiveis",
         {{"ID", DataType::Int32}},
         {{"6"}},
         "Registro Atualizado",
         "niveis",
         "1"},
        {"getInsDelDocentes",
         {number_id},
         {{"6"}, {"5"}},
         "Disciplinas_docente possui Ana! não pode ser excluído!",
         "docentes",
         "2"},
        {"getInsDelDocentes", {number_id}, {{"6"}}, "Registro Atualizado", "docentes", "1"},
        {"getInsDelDocumentos",
         {number_id},
         {{"30"}},
         "Curso possui RG! não pode ser excluído!",
         "documentos",
         "3"},
        {"getInsDelDocumentos",
         {number_id},
         {{"32"}, {"31"}},
         "Matrícula possui Foto! não pode ser excluído!",
         "documentos",
         "3"},
        {"getInsDelDocumentos", {number_id}, {{"32"}}, "Registro Atualizado", "documentos", "2"},
    };
    HttpClient c(port_);
    for (const auto& k : cases) {
        SCOPED_TRACE(k.method + " " + k.answer);
        EXPECT_EQ(result_of(c, k.method, tipo_and_list("D", dataset_list_json(k.columns, k.rows))),
                  k.answer);
        // Compared as text because left is a string; the count is taken after each call, so a
        // partial delete shows at the case that caused it.
        EXPECT_EQ(sql().scalar("SELECT COUNT(*) FROM " + k.table).to_string(), k.left);
    }
}

}  // namespace
}  // namespace quorvi::test
