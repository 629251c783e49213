// Customers, their contacts, pictures, fingerprints and regions, through HTTP on the real
// database.
#include <gtest/gtest.h>

#include "dataset/dataset_list.h"
#include "method_test.h"

namespace quorvi::test {
namespace {

using dataset::DataType;

// Left out of the column list that the maintenance test sends and then checks for nulls. Any other
// column table_columns returns for cliente is expected to be written, so a new column the method
// does not write has to be added here. CODICLI is put back by hand for the update, which needs it
// to find the row.
const std::set<std::string> kNotWrittenByMaintenance = {
    "CODICLI", "FCARGO", "ID_CID", "ID_ROTA", "DTHR_ALTERACAO", "ENVIA_FV", "ATUALIZADO"};

// Helpers create a customer, give it dependent rows, count these and delete customers over HTTP.
// They go together: add_children creates exactly what children_of counts, plus one fingerprint
// that is checked on its own.
class Customers : public MethodTest {
  protected:
    void SetUp() override {
        MethodTest::SetUp();
        // The document tables are cleared as well as the customer tables. A leftover sale or bill
        // with a reused customer code would make a delete be refused for no visible reason.
        clear({"cliente", "regiao", "contanto", "cliente_imagens", "cliente_biometria", "convenios",
               "depend_conv", "receber", "receberdetal", "venda", "entrada", "pagar"});
    }

    // Returns the code the table gave to the new row. LAST_INSERT_ID() belongs to the connection
    // and reports its latest insert, so it has to be read before anything else is inserted. An
    // empty cpf is stored as an empty string, not as null.
    std::int64_t add_customer(const std::string& name, const std::string& cpf = "") {
        sql().execute("INSERT INTO cliente (NOME, CPF) VALUES (:n, :c)", {{"n", name}, {"c", cpf}});
        return *scalar("SELECT LAST_INSERT_ID()").get_if<std::int64_t>();
    }

    // Contacts, an agreement, a dependant and a picture of customer `id`.
    void add_children(std::int64_t id) {
        // One named parameter fills each :id, including those that occur twice in a statement.
        const db::Params p = {{"id", id}};
        sql().execute(
            "INSERT INTO contanto (CODCLI, SEQCONT, NOME) VALUES (:id, 1, 'a'), "
            "(:id, 2, 'b')",
            p);
        sql().execute("INSERT INTO convenios (CODCONV, CODCLI) VALUES (1, :id)", p);
        sql().execute("INSERT INTO depend_conv (ID_CLIENTE, ID_CONVENIO) VALUES (:id, 1)", p);
        // The picture takes the customer's code as its own ID too, which keeps the IDs apart when
        // several customers get pictures.
        sql().execute("INSERT INTO cliente_imagens (ID, ID_CLIENTE) VALUES (:id, :id)", p);
        // The fingerprint is not part of the count in children_of, because deleting a customer
        // leaves it in place.
        sql().execute("INSERT INTO cliente_biometria (ID_CLIENTE, DTMPLT) VALUES (:id, 'x')", p);
    }

    // Adds up four tables. After add_children the sum is 2 contacts + 1 agreement + 1 dependant +
    // 1 picture = 5, and after a successful delete it is 0. A number in between would mean a
    // delete that was only partly undone.
    std::int64_t children_of(std::int64_t id) {
        std::int64_t n = 0;
        for (const char* q : {"SELECT COUNT(*) FROM contanto WHERE CODCLI = :id",
                              "SELECT COUNT(*) FROM convenios WHERE CODCLI = :id",
                              "SELECT COUNT(*) FROM depend_conv WHERE ID_CLIENTE = :id",
                              "SELECT COUNT(*) FROM cliente_imagens WHERE ID_CLIENTE = :id"})
            n += *sql().scalar(q, {{"id", id}}).get_if<std::int64_t>();
        return n;
    }

    // Sends all ids in one list, so the server handles them as one batch that succeeds or fails as
    // a whole. Only the key column is sent, which is all a delete needs. The order of the ids
    // matters when several are refused, since the last refusal is the one answered.
    std::string delete_customers(const std::vector<std::int64_t>& ids) {
        std::vector<std::vector<std::string>> rows;
        for (auto id : ids) rows.push_back({std::to_string(id)});
        return post_result(
            "GetInsDelCliente",
            tipo_and_list("D", dataset_list_json({{"CODICLI", DataType::Int32}}, rows)));
    }

    std::int64_t customers() {
        return *scalar("SELECT COUNT(*) FROM cliente").get_if<std::int64_t>();
    }
};

TEST_F(Customers, MaintenanceWritesEveryColumnAndStampsTheChange) {
    const auto columns = table_columns("cliente", kNotWrittenByMaintenance);
    // Everything null but a name and values the server overrides.
    const auto sent = row_of(columns, {{"NOME", "Ana"},
                                       {"ALTERADO", "N"},
                                       {"DTALTER", "2001-01-01 00:00:00"},
                                       {"SALARIO", "1234.5678"},
                                       {"DTNASCI", "1990-05-06 00:00:00"}});
    EXPECT_EQ(
        post_result("GetInsDelCliente", tipo_and_list("I", dataset_list_json(columns, {sent}))),
        "Registro Atualizado");
    // The table holds one row, so MAX gives its code. LAST_INSERT_ID() would not do here, as it
    // knows only the inserts of the connection that asks.
    const auto id = *scalar("SELECT MAX(CODICLI) FROM cliente").get_if<std::int64_t>();
    // Nulls are written as empty values, so no written column is left null.
    for (const auto& c : columns) {
        // One query per column, with the column name in the failure message, so that a column left
        // null can be identified at once.
        EXPECT_EQ(sql().scalar("SELECT COUNT(*) FROM cliente WHERE " + c.name + " IS NULL"),
                  db::Value(0))
            << c.name;
    }
    // The server replaces the "N" and the 2001 date sent with "S" and today. The salary keeps its
    // four decimals, and the birth date loses its time of day. The two columns sent as null show
    // the empty values: "" for text and 1899-12-30, day zero of Delphi dates, for a date.
    EXPECT_EQ(sql()
                  .fetch_all("SELECT ALTERADO, DTALTER = CURDATE(), DATA_ALTER = CURDATE(), "
                             "SALARIO, DTNASCI, APELIDO, VALIDADE FROM cliente")
                  .rows.at(0),
              (std::vector<db::Value>{"S", 1, 1, db::Decimal{"1234.5678"}, db::Date{1990, 5, 6}, "",
                                      db::Date{1899, 12, 30}}));

    auto changed = row_of(columns, {{"NOME", "Ana Maria"}, {"ALTERADO", "N"}});
    // Cells are matched to columns by position, so the code goes to the front of the row just as
    // its column goes to the front of the list below.
    changed.insert(changed.begin(), std::to_string(id));
    auto with_key = columns;
    with_key.insert(with_key.begin(), ColumnDef{"CODICLI", DataType::Int32});
    // Sets the change marks back first. Otherwise the "S" and today's date left by the insert
    // would satisfy the check even if the update did not stamp the row.
    sql().execute("UPDATE cliente SET ALTERADO = 'N', DTALTER = '2001-01-01'");
    EXPECT_EQ(
        post_result("GetInsDelCliente", tipo_and_list("A", dataset_list_json(with_key, {changed}))),
        "Registro Atualizado");
    EXPECT_EQ(sql().fetch_all("SELECT NOME, ALTERADO, DTALTER = CURDATE() FROM cliente").rows.at(0),
              (std::vector<db::Value>{"Ana Maria", "S", 1}));
}

TEST_F(Customers, DeleteIsRefusedWhileADocumentPointsToTheCustomer) {
    // A statement that makes one document point to customer :id, and the refusal that document
    // must cause.
    struct Case {
        const char* document;
        const char* answer;
    };
    // Suppliers are rows of cliente too: entrada and pagar refer to them through CODFOR and
    // CODIFORN, and block the delete just like sales and receivables do.
    const Case cases[] = {
        {"INSERT INTO receber (CODCLI) VALUES (:id)",
         "Contas a receber possui cliente! não pode ser excluído!"},
        {"INSERT INTO venda (CODCLI) VALUES (:id)", "Venda possui cliente! não pode ser excluído!"},
        {"INSERT INTO entrada (CODFOR) VALUES (:id)",
         "Entrada possui fornecedor! não pode ser excluído!"},
        {"INSERT INTO pagar (CODIFORN) VALUES (:id)",
         "Contas a pagar possui fornecedor! não pode ser excluído!"},
    };
    // Each round uses a new customer with a single document, so the answer can come only from that
    // document. None of the four is removed, which gives the final count of 4.
    for (const auto& c : cases) {
        const auto id = add_customer("Kept");
        add_children(id);
        sql().execute(c.document, {{"id", id}});
        EXPECT_EQ(delete_customers({id}), c.answer);
        // The dependent rows must survive a refusal as well, not only the customer row.
        EXPECT_EQ(children_of(id), 5) << c.answer;
    }
    EXPECT_EQ(customers(), 4);
}

// Uses three customers: one blocked by a sale, one with no documents, one blocked by a receivable.
TEST_F(Customers, ARefusedRowCancelsTheWholeDelete) {
    const auto sold = add_customer("With a sale");
    const auto clean = add_customer("Clean");
    const auto owing = add_customer("Owing");
    add_children(clean);
    sql().execute("INSERT INTO venda (CODCLI) VALUES (:id)", {{"id", sold}});
    sql().execute("INSERT INTO receber (CODCLI) VALUES (:id)", {{"id", owing}});

    // The second customer could be deleted on its own, but shares the batch with a refused one.
    // All three customers and its five dependent rows must remain.
    EXPECT_EQ(delete_customers({sold, clean}), "Venda possui cliente! não pode ser excluído!");
    EXPECT_EQ(customers(), 3);
    EXPECT_EQ(children_of(clean), 5);
    // The last refused row answers.
    EXPECT_EQ(delete_customers({sold, clean, owing}),
              "Contas a receber possui cliente! não pode ser excluído!");
    // Since the last refusal is the one answered, the server goes on checking after the first, and
    // still deletes nothing.
    EXPECT_EQ(customers(), 3);

    // A clean customer goes with its contacts, agreements and pictures; fingerprints stay.
    EXPECT_EQ(delete_customers({clean}), "Registro Atualizado");
    // Three customers less one leaves the two that have documents.
    EXPECT_EQ(customers(), 2);
    EXPECT_EQ(children_of(clean), 0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM cliente_biometria"), db::Value(1));
}

// Forces a database error in the middle of a delete that no document blocks, to show that the work
// already done for an earlier customer is undone too.
TEST_F(Customers, AChildRowThatCannotBeRemovedKeepsEverything) {
    const auto first = add_customer("First");
    const auto second = add_customer("Second");
    add_children(first);
    add_children(second);
    // A run that stopped halfway may have left the trigger behind, and creating it again would
    // then fail.
    sql().execute("DROP TRIGGER IF EXISTS test_keep_picture");
    // The trigger raises an error only for the second customer's picture, so the first customer's
    // rows can be deleted normally. The code is put into the text because CREATE TRIGGER takes no
    // bound parameters.
    sql().execute(
        "CREATE TRIGGER test_keep_picture BEFORE DELETE ON cliente_imagens FOR EACH ROW "
        "IF OLD.ID_CLIENTE = " +
        std::to_string(second) + " THEN SIGNAL SQLSTATE '45000'; END IF");
    const auto answer = delete_customers({first, second});
    // Removed right after the request, before the checks and before other tests need to delete
    // pictures.
    sql().execute("DROP TRIGGER test_keep_picture");
    // The answer names the step that failed, the pictures, and not the database error behind it.
    EXPECT_EQ(answer, "Cadastro não removido! Não foi possível remover imagens! verifique!");
    EXPECT_EQ(customers(), 2);
    EXPECT_EQ(children_of(first), 5);
    EXPECT_EQ(children_of(second), 5);
}

TEST_F(Customers, GravaClienteUpsertsByTaxNumber) {
    const std::vector<ColumnDef> columns = {
        {"CODICLI", DataType::Int32},          {"CPF", DataType::AnsiString, 17},
        {"TIPO", DataType::AnsiString, 12},    {"NOME", DataType::AnsiString, 40},
        {"APELIDO", DataType::AnsiString, 30}, {"ENDER", DataType::AnsiString, 50},
        {"NUMCASA", DataType::AnsiString, 4},  {"COMPLEMENTO", DataType::AnsiString, 40},
        {"BAIRRO", DataType::AnsiString, 30},  {"EST", DataType::AnsiString, 2},
        {"CIDADE", DataType::AnsiString, 30},  {"CEP", DataType::AnsiString, 11},
        {"ID_CID", DataType::Int32},           {"RG", DataType::AnsiString, 30},
        {"FONE1", DataType::AnsiString, 15},   {"CELULAR", DataType::AnsiString, 15},
        {"EMAIL", DataType::AnsiString, 40},   {"DTCAD", DataType::DateTime},
        {"ID_ROTA", DataType::Int32},          {"SITUACAO", DataType::AnsiString, 12}};
    // Builds one cell list per map; a column the map does not name is filled in by row_of. The
    // operation code sent is "?", so the choice between insert and update cannot come from it and
    // must come from the data.
    const auto send = [&](std::vector<std::map<std::string, std::string>> rows) {
        std::vector<std::vector<std::string>> cells;
        for (const auto& r : rows) cells.push_back(row_of(columns, r));
        return post_result("GravaCliente", tipo_and_list("?", dataset_list_json(columns, cells)));
    };
    const auto known = add_customer("Old name", "111");
    // Made inactive so that the update below can be seen to set the customer back to "Ativo".
    sql().execute("UPDATE cliente SET SITUACAO = 'Inativo', DTHR_ALTERACAO = '2001-01-01'");

    // A new tax number inserts, whatever code the device gave; only the first row counts.
    EXPECT_EQ(send({{{"CODICLI", std::to_string(known)},
                     {"CPF", "222"},
                     {"NOME", "New"},
                     {"DTCAD", "2024-03-01 10:20:30"},
                     {"ID_ROTA", "4"}},
                    {{"CPF", "333"}, {"NOME", "Ignored"}}}),
              "Registro Atualizado");
    // The row carried the code of the known customer, but tax number 222 was new, so a separate
    // row was inserted. The server itself set "Ativo", "S" for CLIENTE and "N" for FORNECEDOR. The
    // time was cut from DTCAD, and the two closing 1s are the date comparisons being true.
    EXPECT_EQ(sql()
                  .fetch_all("SELECT NOME, SITUACAO, CLIENTE, FORNECEDOR, DTCAD, ID_ROTA, "
                             "DATA_ALTER = CURDATE(), DTHR_ALTERACAO > NOW() - INTERVAL 1 MINUTE "
                             "FROM cliente WHERE CPF = '222'")
                  .rows,
              (std::vector<std::vector<db::Value>>{
                  {"New", "Ativo", "S", "N", db::Date{2024, 3, 1}, 4, 1, 1}}));
    // The known customer and 222; the second row sent, 333, was not stored.
    EXPECT_EQ(customers(), 2);

    // A known tax number updates the row of the code carried.
    EXPECT_EQ(send({{{"CODICLI", std::to_string(known)}, {"CPF", "111"}, {"NOME", "New name"}}}),
              "Registro Atualizado");
    // Same code, new name: the row was updated in place, and the count below stays at 2.
    EXPECT_EQ(
        sql()
            .fetch_all("SELECT NOME, SITUACAO FROM cliente WHERE CODICLI = :id", {{"id", known}})
            .rows.at(0),
        (std::vector<db::Value>{"New name", "Ativo"}));
    EXPECT_EQ(customers(), 2);

    // A known tax number with a code no row has is not dropped: it is inserted.
    EXPECT_EQ(send({{{"CODICLI", "0"}, {"CPF", "111"}, {"NOME", "From a device"}}}),
              "Registro Atualizado");
    // Two customers now share tax number 111, so code that looks one up by CPF cannot expect a
    // single row.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM cliente WHERE CPF = '111'"), db::Value(2));

    // An empty list is a success that writes nothing, so the count is still 3 after it.
    EXPECT_EQ(send({}), "Registro Atualizado");
    EXPECT_EQ(customers(), 3);
    // A list without the CPF column is answered with the name of the missing field, since the
    // method has to read the tax number to decide what to write.
    EXPECT_EQ(post_result("GravaCliente",
                          tipo_and_list("I", dataset_list_json({{"X", DataType::Int32}}, {{"1"}}))),
              "Field 'CPF' not found");
}

TEST_F(Customers, TaxNumberChangesWithItsCopies) {
    const auto id = add_customer("Ana", "111");
    const auto other = add_customer("Bia", "999");
    // Both customers get a sale, a receivable and its detail, each with "x" as the copied number,
    // so any copy that was rewritten stands out.
    for (auto who : {id, other}) {
        sql().execute("INSERT INTO venda (CODCLI, CICCLI) VALUES (:id, 'x')", {{"id", who}});
        sql().execute("INSERT INTO receber (CODCLI, rCICCLI) VALUES (:id, 'x')", {{"id", who}});
        sql().execute("INSERT INTO receberdetal (CODCLI, rdCICCLI) VALUES (:id, 'x')",
                      {{"id", who}});
    }
    // Reads the number from the customer and from its three copies in one row. The joins need a
    // row in every table; for a customer without documents there is no result and at(0) throws, so
    // that case below queries cliente directly.
    const auto copies = [&](std::int64_t who) {
        return sql()
            .fetch_all(
                "SELECT C.CPF, V.CICCLI, R.rCICCLI, D.rdCICCLI FROM cliente C "
                "JOIN venda V ON V.CODCLI = C.CODICLI JOIN receber R ON R.CODCLI = "
                "C.CODICLI JOIN receberdetal D ON D.CODCLI = C.CODICLI WHERE C.CODICLI = :id",
                {{"id", who}})
            .rows.at(0);
    };
    EXPECT_EQ(get_result("ALteraCpfCnpj/12345678901/" + std::to_string(id) + "/"), true);
    EXPECT_EQ(copies(id),
              (std::vector<db::Value>{"12345678901", "12345678901", "12345678901", "12345678901"}));
    // The other customer keeps 999 and its "x" copies, which shows that the updates are limited to
    // the customer code in the path.
    EXPECT_EQ(copies(other), (std::vector<db::Value>{"999", "x", "x", "x"}));

    const auto lone = add_customer("No sales");
    // Having no copies to update is not a failure: the answer is still true.
    EXPECT_EQ(get_result("ALteraCpfCnpj/222/" + std::to_string(lone) + "/"), true);
    EXPECT_EQ(sql().scalar("SELECT CPF FROM cliente WHERE CODICLI = :id", {{"id", lone}}),
              db::Value("222"));

    // Too long for the sale's copy: the customer keeps the new number, the answer is false.
    EXPECT_EQ(get_result("ALteraCpfCnpj/1234567890123456/" + std::to_string(id) + "/"), false);
    // The 16-character number fits in the customer row but the copies keep the former 11
    // characters. A false answer therefore does not mean that nothing changed, and a caller has to
    // read the customer again.
    EXPECT_EQ(copies(id), (std::vector<db::Value>{"1234567890123456", "12345678901", "12345678901",
                                                  "12345678901"}));
}

TEST_F(Customers, ApplyUpdatesClienteReadsTheChangesAndAppliesNothing) {
    std::string deltas;
    {
        dataset::Column c;
        c.name = "NOME";
        c.type = DataType::AnsiString;
        c.size = 40;
        c.attributes.set(dataset::Attribute::AllowNull);
        // Deltas differ from ordinary lists in their list kind and in the change journal set
        // below. The writer's calls have to be properly nested, and the block closes it before the
        // text in deltas is used.
        dataset::DatasetListWriter list(deltas, dataset::ListKind::Deltas,
                                        dataset::JsonLayout::Berlin);
        dataset::WriteOptions changes;
        changes.change_journal = true;
        auto& w = list.begin_dataset("cliente", {c}, changes);
        // The row is marked as inserted and has just a current version, as a new record has no
        // earlier values.
        w.begin_row(dataset::RowState::Inserted);
        w.begin_version(dataset::RowVersion::Current);
        w.text("Nova");
        w.end_row();
        list.end_dataset();
        list.finish();
    }
    // A well-formed change list is answered with false, and the empty table below confirms that
    // the customer in it was not added.
    EXPECT_EQ(post_result("ApplyUpdatesCliente", R"({"_parameters":[)" + deltas + "]}"), false);
    EXPECT_EQ(customers(), 0);

    // The same call with a stream that cannot be read gives status 500 instead of false, which
    // shows that the changes are decoded even though none is applied.
    const auto broken = client().request(
        "POST", "/datasnap/rest/TSM/%22ApplyUpdatesCliente%22/",
        R"({"_parameters":[{"type":"Data.FireDACJSONReflect.TFDJSONDeltas","id":1,)"
        R"("fields":{"FDataSets":{"cliente":"not a stream"}}}]})");
    EXPECT_EQ(broken.status, 500u) << broken.body;
}

TEST_F(Customers, SearchByPrefixRegionAndRoles) {
    sql().execute("INSERT INTO regiao VALUES ('1', 'Norte'), ('2', 'Sul')");
    // name, region, CLIENTE, FORNECEDOR, ALUNO, RESPONSAVEL
    sql().execute(
        "INSERT INTO cliente (NOME, ID_REGIAO, CLIENTE, FORNECEDOR, ALUNO, RESPONSAVEL) VALUES "
        "('Ana', '1', 'S', 'N', 'N', 'N'), ('Abel', '2', 'N', 'S', 'N', 'N'), "
        "('Alice', NULL, 'S', 'N', 'S', 'N'), ('Bruno', '1', 'N', 'N', 'N', 'S'), "
        "('Aurora', '1', 'S', 'S', 'N', 'S')");
    // A customer without a name, which no search below may return, not even one with an empty
    // search text.
    sql().execute("INSERT INTO cliente (NOME) VALUES (NULL)");
    // args holds the region code (0 for any), the search column, the text it must start with, and
    // the flags for CLIENTE, FORNECEDOR, ALUNO and RESPONSAVEL in that order.
    struct Case {
        std::string args;
        std::vector<std::string> names;
    };
    // The roles work as two pairs: either role of a pair is enough, but when both pairs are used
    // each must be met. With S/S/S/S, Ana is a client but neither student nor guardian, and Bruno
    // is a guardian but neither client nor supplier, so only Alice and Aurora remain. The last
    // case drops Alice, who has no region, since the searched column must not be null.
    const Case cases[] = {
        {"0/NOME//N/N/N/N", {"Abel", "Alice", "Ana", "Aurora", "Bruno"}},  // not the null name
        {"0/NOME/A/N/N/N/N", {"Abel", "Alice", "Ana", "Aurora"}},
        {"1/NOME/A/N/N/N/N", {"Ana", "Aurora"}},
        {"0/NOME//S/N/N/N", {"Alice", "Ana", "Aurora"}},
        {"0/NOME//s/N/N/N", {"Abel", "Alice", "Ana", "Aurora", "Bruno"}},  // only "S" sets it
        {"0/NOME//N/S/N/N", {"Abel", "Aurora"}},
        {"0/NOME//S/S/N/N", {"Abel", "Alice", "Ana", "Aurora"}},
        {"0/NOME//N/N/S/N", {"Alice"}},
        {"0/NOME//N/N/S/S", {"Alice", "Aurora", "Bruno"}},
        {"0/NOME//S/S/S/S", {"Alice", "Aurora"}},
        {"0/ID_REGIAO//N/N/N/N", {"Ana", "Bruno", "Aurora", "Abel"}},
    };
    for (const auto& c : cases) {
        const auto r = get("GetCliente/" + c.args + "/");
        ASSERT_EQ(r.status, 200u) << c.args << r.body;
        const auto ds = datasets_of(r);
        std::vector<std::string> names;
        for (std::size_t i = 0; i < ds[0].row_count(); ++i) names.push_back(cell(ds[0], i, "NOME"));
        // Ana, Bruno and Aurora are all in region 1, so only the place of Abel, the one in region
        // 2, is certain: last, at index 3.
        if (c.args.starts_with("0/ID_REGIAO")) {
            // Ordered by region; within one region any order.
            ASSERT_EQ(names.size(), 4u);
            EXPECT_EQ(cell(ds[0], 3, "NOME"), "Abel");
            continue;
        }
        EXPECT_EQ(names, c.names) << c.args;
    }

    // "Al" matches only Alice, who has no region. She must still be returned, with an empty region
    // name, so the lookup of the region may not drop customers.
    const auto ds = datasets_of(get("GetCliente/0/NOME/Al/N/N/N/N/"));
    ASSERT_EQ(ds[0].row_count(), 1u);
    EXPECT_EQ(ds[0].columns.size(), 60u);
    EXPECT_EQ(ds[0].columns[29].name, "DESCRICAO");
    EXPECT_EQ(cell(ds[0], 0, "DESCRICAO"), "");  // no region
    EXPECT_EQ(cell(datasets_of(get("GetCliente/0/NOME/Ana/N/N/N/N/"))[0], 0, "DESCRICAO"), "Norte");

    // The search column must be a column of the customer table.
    for (const char* bad : {"NADA", "NOME%20LIKE%20'%25'%20OR%201", "DESCRICAO"}) {
        // DESCRICAO is refused although the answer has a column of that name, because it comes
        // from regiao and not from cliente.
        const auto r = get(std::string("GetCliente/0/") + bad + "/A/N/N/N/N/");
        EXPECT_EQ(r.status, 500u) << bad;
        EXPECT_NE(r.body.find("Unknown column"), std::string::npos) << r.body;
    }
}

TEST_F(Customers, CustomerByIdHasItsColumnsInOrder) {
    const auto id = add_customer("Ana", "111");
    auto r = get("GetClientePorId/" + std::to_string(id) + "/");
    ASSERT_EQ(r.status, 200u) << r.body;
    // The dataset name is part of the answer, so renaming it on the server would show up here.
    EXPECT_NE(r.body.find("qryCadCliente"), std::string::npos);
    auto ds = datasets_of(r);
    ASSERT_EQ(ds[0].row_count(), 1u);
    const auto names = column_names(ds[0]);
    // The count and three positions, first, 26 and last, are fixed. A column added, removed or
    // moved across them fails here, which protects clients that rely on the order.
    ASSERT_EQ(names.size(), 125u);
    EXPECT_EQ(names.front(), "CODICLI");
    EXPECT_EQ(names[26], "SALARIO");
    EXPECT_EQ(names.back(), "FORNECEDOR");
    EXPECT_EQ(cell(ds[0], 0, "CPF"), "111");
    // An unknown code gives an empty dataset, not an error.
    EXPECT_EQ(datasets_of(get("GetClientePorId/999999/"))[0].row_count(), 0u);
}

TEST_F(Customers, ContactsWithShortOrFullColumns) {
    sql().execute(
        "INSERT INTO contanto (CODCLI, SEQCONT, NOME, EMAIL) VALUES (1, 1, 'Zeca', 'z@x'), "
        "(1, 2, 'Ana', 'a@x'), (2, 1, 'Zuleica', 'u@x')");
    // Customer 0 means any customer, and the second argument 0 selects the short list of eight
    // columns, spelled as clients expect. Ana was inserted second but comes first, as the rows are
    // sorted by name.
    auto ds = datasets_of(get("GetContato/0/0//"));
    EXPECT_EQ(column_names(ds[0]), (std::vector<std::string>{"CodCli", "SeqCont", "clifor", "Nome",
                                                             "fone", "fone1", "celular", "fax"}));
    EXPECT_EQ(cell(ds[0], 0, "Nome"), "Ana");
    EXPECT_EQ(ds[0].row_count(), 3u);
    // Zuleica also starts with Z but belongs to customer 2, so only Zeca is left.
    ds = datasets_of(get("GetContato/1/0/Z/"));
    ASSERT_EQ(ds[0].row_count(), 1u);
    EXPECT_EQ(cell(ds[0], 0, "Nome"), "Zeca");
    // With 1 as the second argument the full 13 columns are returned. The text may stand anywhere
    // in the name: "e" is found in Zeca and Zuleica but not in Ana.
    ds = datasets_of(get("GetContato/0/1/e/"));
    EXPECT_EQ(ds[0].columns.size(), 13u);
    EXPECT_EQ(ds[0].row_count(), 2u);
    EXPECT_EQ(cell(ds[0], 1, "EMAIL"), "u@x");
}

TEST_F(Customers, RegionsWithTheCallersColumns) {
    sql().execute("INSERT INTO regiao VALUES ('12', 'Norte'), ('3', 'Sul'), ('X', 'Leste')");
    // Both filters are empty; the last argument lists the columns, and the answer keeps the
    // caller's order.
    auto ds = datasets_of(get("getRegiao///DESCRICAO,%20CODIGO/"));
    EXPECT_EQ(column_names(ds[0]), (std::vector<std::string>{"DESCRICAO", "CODIGO"}));
    ASSERT_EQ(ds[0].row_count(), 2u);  // "X" is not a code above 0
    // By number, 3 would come before 12, so the codes are not sorted as numbers.
    EXPECT_EQ(cell(ds[0], 0, "CODIGO"), "12");
    // Code 1 finds region 12, so the code filter accepts a part of the code and not just the
    // whole. The "or" is found inside Norte.
    ds = datasets_of(get("getRegiao/1/or/*/"));
    ASSERT_EQ(ds[0].row_count(), 1u);
    EXPECT_EQ(cell(ds[0], 0, "DESCRICAO"), "Norte");
    const auto bad = get("getRegiao///CODIGO,%20(SELECT%201)/");
    EXPECT_EQ(bad.status, 500u);
    EXPECT_NE(bad.body.find("Unknown column"), std::string::npos) << bad.body;
}

TEST_F(Customers, ContactRegionAndFingerprintMembers) {
    const std::vector<ColumnDef> contact = {{"CODCLI", DataType::Int32},
                                            {"SEQCONT", DataType::Int32},
                                            {"CLIFOR", DataType::AnsiString, 5},
                                            {"NOME", DataType::AnsiString, 40},
                                            {"APELIDO", DataType::AnsiString, 30},
                                            {"NASC", DataType::DateTime},
                                            {"PARENTESCO", DataType::AnsiString, 20},
                                            {"FONE", DataType::AnsiString, 15},
                                            {"FONE1", DataType::AnsiString, 15},
                                            {"CELULAR", DataType::AnsiString, 15},
                                            {"FAX", DataType::AnsiString, 15},
                                            {"EMAIL", DataType::AnsiString, 40},
                                            {"OBS", DataType::AnsiString, 200}};
    // Sends contact rows given as maps of column to value, so each call names only the cells that
    // matter to it.
    const auto contacts = [&](const std::string& tipo,
                              std::vector<std::map<std::string, std::string>> rows) {
        std::vector<std::vector<std::string>> cells;
        for (const auto& r : rows) cells.push_back(row_of(contact, r));
        return post_result("GetInsDelContato",
                           tipo_and_list(tipo, dataset_list_json(contact, cells)));
    };
    EXPECT_EQ(contacts("I", {{{"CODCLI", "5"}, {"SEQCONT", "1"}, {"NOME", "Ana"}},
                             {{"CODCLI", "5"}, {"SEQCONT", "2"}, {"NOME", "Bia"}}}),
              "Registro Atualizado");
    // Both contacts belong to customer 5, so the sequence number has to be part of the key. Had
    // the update matched on CODCLI alone, Ana would have been renamed too.
    EXPECT_EQ(contacts("A", {{{"CODCLI", "5"}, {"SEQCONT", "2"}, {"NOME", "Bianca"}}}),
              "Registro Atualizado");
    EXPECT_EQ(scalar("SELECT GROUP_CONCAT(NOME ORDER BY SEQCONT) FROM contanto"),
              db::Value("Ana,Bianca"));
    // The birth date was not given, and is stored as the zero date and not as null.
    EXPECT_EQ(scalar("SELECT NASC FROM contanto WHERE SEQCONT = 1"),
              db::Value(db::Date{1899, 12, 30}));
    EXPECT_EQ(contacts("D", {{{"CODCLI", "5"}, {"SEQCONT", "1"}}}), "Registro Atualizado");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM contanto"), db::Value(1));

    const std::vector<ColumnDef> region = {{"CODIGO", DataType::AnsiString, 3},
                                           {"DESCRICAO", DataType::AnsiString, 30}};
    const auto regions = [&](const std::string& tipo, std::vector<std::vector<std::string>> rows) {
        return post_result("GetInsDelRegiao", tipo_and_list(tipo, dataset_list_json(region, rows)));
    };
    EXPECT_EQ(regions("I", {{"01", "Norte"}, {"02", "Sul"}}), "Registro Atualizado");
    EXPECT_EQ(regions("A", {{"02", "Sudeste"}}), "Registro Atualizado");
    EXPECT_EQ(regions("D", {{"01", ""}}), "Registro Atualizado");
    // One region is left. Code and name are joined into one text, so a single comparison checks
    // both the update of 02 and the delete of 01.
    EXPECT_EQ(scalar("SELECT GROUP_CONCAT(CODIGO, DESCRICAO) FROM regiao"), db::Value("02Sudeste"));
    // Region codes are chosen by the client, so they can collide. The database message comes back
    // as the result text; only its start is compared because the rest depends on the key.
    EXPECT_TRUE(regions("I", {{"02", "Again"}}).get<std::string>().starts_with("Duplicate entry"));

    // The owner of a fingerprint row never changes.
    auto finger = table_columns("cliente_biometria");
    // Sends one fingerprint row with the full column list of the table, whatever cells the map
    // gives.
    const auto prints = [&](const std::string& tipo, std::map<std::string, std::string> cells) {
        return post_result("GetinsDelCliente_Biometria",
                           tipo_and_list(tipo, dataset_list_json(finger, {row_of(finger, cells)})));
    };
    EXPECT_EQ(
        prints("I", {{"ID", "77"}, {"ID_CLIENTE", "5"}, {"DPOLMD", "t1"}, {"IDUSUARIO", "3"}}),
        "Registro Atualizado");
    const auto id = *scalar("SELECT ID FROM cliente_biometria").get_if<std::int64_t>();
    EXPECT_NE(id, 77);  // numbered by the table
    EXPECT_EQ(prints("A", {{"ID", std::to_string(id)}, {"ID_CLIENTE", "6"}, {"DPOLMD", "t2"}}),
              "Registro Atualizado");
    // The update carried owner 6 but the row still belongs to 5, while the template changed to t2.
    // The user was not sent and went from 3 to 0, so an update overwrites the other columns even
    // when their cells are missing.
    EXPECT_EQ(
        sql().fetch_all("SELECT ID_CLIENTE, DPOLMD, IDUSUARIO FROM cliente_biometria").rows.at(0),
        (std::vector<db::Value>{5, "t2", 0}));
    EXPECT_EQ(prints("D", {{"ID", std::to_string(id)}}), "Registro Atualizado");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM cliente_biometria"), db::Value(0));
}

TEST_F(Customers, PicturesAreInsertedAndDeletedOnly) {
    dataset::Column id_column, owner, picture;
    id_column.name = "ID";
    id_column.type = DataType::Int32;
    owner.name = "ID_CLIENTE";
    owner.type = DataType::Int32;
    picture.name = "IMAGEM";
    picture.type = DataType::Blob;
    // The length is given because the text contains a zero byte, at which a plain string literal
    // would be cut off. That byte and the ones outside ASCII show whether the picture passes
    // through the JSON unchanged.
    const std::string bytes("\x89PNG\r\n\x1a\n\x00\xff", 10);
    std::string list;
    {
        dataset::DatasetListWriter w(list, dataset::ListKind::DataSets,
                                     dataset::JsonLayout::Berlin);
        // Values are written in the order of the columns: 8 is the picture's ID, 5 its customer.
        auto& s = w.begin_dataset("memAuxiliar", {id_column, owner, picture});
        s.row();
        s.int64(8);
        s.int64(5);
        s.bytes(bytes);
        s.end_row();
        w.end_dataset();
        w.finish();
    }
    // The picture keeps the ID the client sent, unlike a fingerprint; the query below finds it
    // under 8.
    EXPECT_EQ(post_result("GetInsDelImgCliente", tipo_and_list("I", list)), "Registro Atualizado");
    EXPECT_EQ(scalar("SELECT IMAGEM FROM cliente_imagens WHERE ID = 8"),
              db::Value(db::Bytes{bytes}));

    // The first argument is the picture ID and the second the customer; an empty one does not
    // filter.
    auto ds = datasets_of(get("getImgCliente//5/"));
    ASSERT_EQ(ds[0].row_count(), 1u);
    EXPECT_EQ(cell(ds[0], 0, "IMAGEM"), bytes);
    EXPECT_EQ(datasets_of(get("getImgCliente/9//"))[0].row_count(), 0u);

    // Pictures cannot be updated: the same list that was just inserted is refused with "A", and a
    // client has to delete and insert again.
    EXPECT_NE(post_result("GetInsDelImgCliente", tipo_and_list("A", list)).get<std::string>(),
              "Registro Atualizado");
    // The delete accepts the list with the picture bytes still in it, so a client may send back
    // the row it has.
    EXPECT_EQ(post_result("GetInsDelImgCliente", tipo_and_list("D", list)), "Registro Atualizado");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM cliente_imagens"), db::Value(0));
}

}  // namespace
}  // namespace quorvi::test
