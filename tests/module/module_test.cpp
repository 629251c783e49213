// The module's engines and its own methods through HTTP on the real database.
#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "module/object_id.h"
#include "module_fixture.h"

namespace quorvi::test {
namespace {

using namespace std::chrono_literals;
using dataset::DataType;

constexpr const char* kTsm = "/datasnap/rest/TSM/";

// The method name travels between encoded double quotes, so GetInsLogPac becomes
// /datasnap/rest/TSM/%22GetInsLogPac%22/. The parentheses make a std::string first; without them
// two character pointers would be added, which does not compile.
std::string post_target(const std::string& method) {
    return kTsm + ("%22" + method + "%22/");
}

// Adds an HTTP client and empty tables to the server fixture. The client is created on first use
// because port_ is known only after SetUp(), and it then serves all requests the test makes
// through get() and client().
class Module : public ServerFixture {
  protected:
    void SetUp() override {
        ServerFixture::SetUp();
        // Rows outlive a test, since the tests share one database. The counts below assume that
        // these three tables start empty.
        for (const char* t : {"logpac", "contdata", "regiao"})
            sql().execute(std::string("DELETE FROM ") + t);
    }
    HttpResponse get(const std::string& path) { return client().request("GET", kTsm + path); }
    HttpClient& client() {
        if (!client_) client_ = std::make_unique<HttpClient>(port_);
        return *client_;
    }
    std::unique_ptr<HttpClient> client_;
};

TEST_F(Module, ConfigurationHasEveryColumnInOrderEvenWhenEmpty) {
    auto r = get("GetBuscaConfiguracao/");
    ASSERT_EQ(r.status, 200u) << r.body;
    auto ds = datasets_of(r);
    ASSERT_EQ(ds.size(), 1u);
    EXPECT_EQ(ds[0].row_count(), 0u);
    // Checked on an empty table, so the column list has to come from the result's description and
    // not from a row.
    ASSERT_EQ(ds[0].columns.size(), 144u);
    EXPECT_EQ(ds[0].columns.front().name, "CODIGO");
    EXPECT_EQ(ds[0].columns[30].name, "COR");
    EXPECT_EQ(ds[0].columns.back().name, "QUANTIDADE_CONSULTA");
    EXPECT_NE(r.body.find("\"FStrBuffer\""), std::string::npos);  // berlin by default
    EXPECT_NE(r.body.find("\"FData\":\"qryConfiguracao\""), std::string::npos);

    sql().execute(
        "INSERT INTO contdata (CODIGO, DATAI, USACONT, VALOR_PT) VALUES (1, '2024-03-01', 'S', "
        "2.5)");
    ds = datasets_of(get("GetBuscaConfiguracao/"));
    ASSERT_EQ(ds[0].row_count(), 1u);
    const auto row = ds[0].row(0).original();
    EXPECT_EQ(row[0].as_int64(), 1);
    EXPECT_EQ(row[1].date(), (dataset::Date{2024, 3, 1}));
    EXPECT_EQ(row[*ds[0].column_index("USACONT")].text(), "S");
    EXPECT_EQ(row[*ds[0].column_index("VALOR_PT")].decimal_text(), "2.5");
    // Column 2 was not given in the insert, so it must arrive as null and not as an empty or zero
    // value.
    EXPECT_TRUE(row[2].is_null());
}

TEST_F(Module, GetGenericoRunsTheCallersStatement) {
    sql().execute("INSERT INTO regiao (CODIGO, DESCRICAO) VALUES ('1', 'Norte'), ('2', 'Sul')");
    // A plus sign in the path stands for a space, so the statement can be written almost as it
    // reads.
    auto r = get("GetGenerico/SELECT+CODIGO,+DESCRICAO+FROM+regiao+ORDER+BY+CODIGO/");
    ASSERT_EQ(r.status, 200u) << r.body;
    auto ds = datasets_of(r);
    ASSERT_EQ(ds.size(), 1u);
    ASSERT_EQ(ds[0].row_count(), 2u);
    EXPECT_EQ(ds[0].row(1).original()[1].text(), "Sul");
    EXPECT_NE(r.body.find("qryGenerico"), std::string::npos);

    // A statement without rows runs, then the answer fails.
    auto u = get("GetGenerico/UPDATE+regiao+SET+DESCRICAO='Leste'+WHERE+CODIGO='1'/");
    EXPECT_EQ(u.status, 500u);
    // Read on the test's own connection, so the update was committed although the caller got a
    // 500. A client that repeats such a call runs its statement twice.
    EXPECT_EQ(sql().scalar("SELECT DESCRICAO FROM regiao WHERE CODIGO='1'"), db::Value("Leste"));
    auto bad = get("GetGenerico/SELECT+*+FROM+nowhere/");
    EXPECT_EQ(bad.status, 500u);
    EXPECT_NE(bad.body.find("nowhere"), std::string::npos) << bad.body;
}

// A last argument left empty, seen as the double slash at the end of a path, means no condition.
// The lookups run first on an empty table and then on two rows, and the paths cover unknown
// tables, unknown columns and broken conditions.
TEST_F(Module, GenericLookups) {
    struct Case {
        std::string path, body;
        unsigned status = 200;
    };
    const Case empty[] = {
        {"UltimoId/CODIGO/regiao//", R"({"result":[0]})"},
        {"ConsultaExiste/regiao//", R"({"result":[false]})"},
        {"Consultar/regiao//", R"({"result":[false]})"},
    };
    for (const auto& c : empty) EXPECT_EQ(get(c.path).body, c.body) << c.path;

    // CODIGO is a text column, so the codes compare character by character: '7' is greater than
    // '12', and UltimoId without a condition answers 7. With DESCRICAO='Sul' only '12' is left,
    // and with no matching row the answer is 0.
    sql().execute("INSERT INTO regiao (CODIGO, DESCRICAO) VALUES ('7', 'Norte'), ('12', 'Sul')");
    // The methods differ on failure. ConsultaExiste and Consultar answer false with status 200 for
    // an unknown table, while UltimoId answers 500 with the error. ConsultarCampo returns the text
    // of its statement, even for CODIGO='99', which matches no row.
    const Case cases[] = {
        {"UltimoId/CODIGO/REGIAO//", R"({"result":[7]})"},  // text column: MAX as text
        {"UltimoId/CODIGO/regiao/DESCRICAO='Sul'/", R"({"result":[12]})"},
        {"UltimoId/CODIGO/regiao/DESCRICAO='x'/", R"({"result":[0]})"},
        {"ConsultaExiste/regiao//", R"({"result":[true]})"},
        {"ConsultaExiste/regiao/DESCRICAO='Sul'/", R"({"result":[true]})"},
        {"ConsultaExiste/regiao/DESCRICAO='x'/", R"({"result":[false]})"},
        {"ConsultaExiste/no_such_table//", R"({"result":[false]})"},
        {"Consultar/regiao/CODIGO='7'/", R"({"result":[true]})"},
        {"Consultar/no_such_table//", R"({"result":[false]})"},
        {"Consultar/regiao/syntax+error+here/", R"({"result":[false]})"},
        {"ConsultarCampo/regiao/CODIGO='99'/",
         R"({"result":["SELECT * FROM regiao\r\nWHERE CODIGO='99'\r\n"]})"},
        {"ConsultarCampo/regiao//", R"({"result":["SELECT * FROM regiao\r\n"]})"},
        // The text names the table as it was sent.
        {"ConsultarCampo/REGIAO//", R"({"result":["SELECT * FROM REGIAO\r\n"]})"},
        {"UltimoId/CODIGO/no_such_table//", R"({"error":"Table 'no_such_table' doesn't exist"})",
         500},
        {"UltimoId/NOPE/regiao//", R"({"error":"Unknown column 'NOPE' in 'regiao'"})", 500},
        // Names are names: anything else is refused before it reaches a statement.
        {"UltimoId/CODIGO)+FROM+regiao;--/regiao//",
         R"({"error":"Unknown column 'CODIGO) FROM regiao;--' in 'regiao'"})", 500},
        {"ConsultaExiste/regiao+WHERE+1=1;--//", R"({"result":[false]})"},
    };
    for (const auto& c : cases) {
        auto r = get(c.path);
        EXPECT_EQ(r.status, c.status) << c.path;
        EXPECT_EQ(r.body, c.body) << c.path;
    }
    // Here the error arrives inside the result, with the server's message directly behind the
    // fixed text, and not under an error key.
    auto err = get("ConsultarCampo/nada//");
    EXPECT_EQ(err.body, R"({"result":["Erro ao realizar consultaTable 'nada' doesn't exist"]})");

    // The condition removes '7' and leaves one row. The broken condition answers false, and the
    // empty one then deletes whatever remains in the table.
    EXPECT_EQ(get("DeletaTabFilhos/regiao/CODIGO='7'/").body, R"({"result":[true]})");
    EXPECT_EQ(sql().scalar("SELECT COUNT(*) FROM regiao"), db::Value(1));
    EXPECT_EQ(get("DeletaTabFilhos/regiao/bad+syntax/").body, R"({"result":[false]})");
    EXPECT_EQ(get("DeletaTabFilhos/regiao//").body, R"({"result":[true]})");
    EXPECT_EQ(sql().scalar("SELECT COUNT(*) FROM regiao"), db::Value(0));
}

TEST_F(Module, IncluirAuditoriaStampsTheServersClock) {
    // Taken from the database server, so that a difference between its clock and the one of the
    // test machine cannot matter.
    const auto before = sql().scalar("SELECT NOW()");
    // Sends the same entry twice: equal entries are not merged, hence the two rows expected below.
    // The escapes in the path are the UTF-8 bytes of ç and ú, which must come back as letters.
    for (int i = 0; i < 2; ++i) {
        auto r =
            get("IncluirAuditoria/V/venda+a%C3%A7%C3%BAcar/VD/I/Maria/Caixa/10.0.0.5/123/2/9/");
        EXPECT_EQ(r.status, 200u) << r.body;
        EXPECT_EQ(r.body, R"({"result":[]})");
    }
    // The last column joins the stored date and time and compares them with the earlier reading,
    // less one second of tolerance. It is 1 when the entry was stamped no earlier than that.
    auto check = sql().fetch_all(
        "SELECT TIPOLOG, DESCLOG, NUMETIT, SEQUTIT, CODIUSU, IPCOMPUTADOR, "
        "TIMESTAMP(DATALOG, HORALOG) >= :before - INTERVAL 1 SECOND FROM logpac",
        {{"before", before}});
    ASSERT_EQ(check.rows.size(), 2u);
    EXPECT_EQ(check.rows[0][1], db::Value("venda açúcar"));
    EXPECT_EQ(check.rows[0][2], db::Value(123));
    EXPECT_EQ(check.rows[0][4], db::Value(9));
    EXPECT_EQ(check.rows[0][5], db::Value("10.0.0.5"));
    EXPECT_EQ(check.rows[0][6], db::Value(1));
}

// log_row() fills these columns by position, so both lists must keep the same order and length.
// The integer range test also relies on NUMETIT being at index 5.
const std::vector<ColumnDef> kLogColumns = {
    {"DATALOG", DataType::DateTime},
    {"HORALOG", DataType::DateTime},
    {"TIPOLOG", DataType::AnsiString, 10},
    {"DESCLOG", DataType::WideString, 200},
    {"TIPOTIT", DataType::AnsiString, 5},
    {"NUMETIT", DataType::Int32},
    {"SEQUTIT", DataType::Int32},
    {"TIPOOPE", DataType::AnsiString, 5},
    {"CONTANT", DataType::AnsiString, 50},
    {"CONTATU", DataType::AnsiString, 50},
    {"NOMECLI", DataType::AnsiString, 50},
    {"CODIUSU", DataType::Int32},
    {"CODEMP", DataType::Int32},
    {"CODCAI", DataType::Int32},
    {"SEQCAI", DataType::Int32},
    {"NOMEMODULO", DataType::AnsiString, 50},
    {"NOMECOMPUTADOR", DataType::AnsiString, 50},
    {"IPCOMPUTADOR", DataType::AnsiString, 50},
    {"NOMEENTIDADEORIGEM", DataType::AnsiString, 50},
};

// One cell for each of the 19 log columns. The time of day sits on 1899-12-30, the zero date of
// Delphi's date type, because a DateTime cell needs a date part. An empty `numetit` becomes null,
// since its column is an integer.
std::vector<std::string> log_row(const std::string& desc, const std::string& numetit = "5") {
    return {"2024-05-06 07:08:09",
            "1899-12-30 13:14:15",
            "V",
            desc,
            "VD",
            numetit,
            "1",
            "I",
            "a",
            "b",
            "Cliente",
            "3",
            "1",
            "2",
            "4",
            "Caixa",
            "PC1",
            "10.0.0.1",
            "Venda"};
}

// Posts batches that differ in operation, number of rows and number of datasets. Problems with the
// batch are reported as text in the result with status 200, so the test compares the text and then
// counts what was stored.
TEST_F(Module, GetInsLogPacFollowsTheBatchPattern) {
    struct Case {
        std::string tipo;
        std::vector<std::vector<std::string>> rows;
        int copies;
        std::string result;  // a prefix of the result text
        int stored;
    };
    // A batch without rows succeeds and stores nothing. D has no statement here, and neither has
    // i, because the operation is case-sensitive. The list must hold exactly one dataset: both two
    // and none fail, and no row is kept.
    const Case cases[] = {
        {"I", {}, 1, "Registro Atualizado", 0},
        {"A", {}, 1, "Registro Atualizado", 0},
        {"I", {log_row("um"), log_row("dois", "")}, 1, "Registro Atualizado", 2},
        {"D", {log_row("tres")}, 1, "Operation 'D' has no statement", 0},
        {"i", {log_row("quatro")}, 1, "Operation 'i' has no statement", 0},
        {"I", {log_row("cinco")}, 2, "Assertion failure (batch_engine.cpp, line ", 0},
        {"I", {log_row("seis")}, 0, "Assertion failure (batch_engine.cpp, line ", 0},
    };
    int total = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tipo + " " + std::to_string(c.rows.size()) + " rows, " +
                     std::to_string(c.copies) + " datasets");
        auto r = client().request(
            "POST", post_target("GetInsLogPac"),
            tipo_and_list(c.tipo, dataset_list_json(kLogColumns, c.rows,
                                                    dataset::JsonLayout::Berlin, c.copies)));
        ASSERT_EQ(r.status, 200u) << r.body;
        const auto result = nlohmann::json::parse(r.body)["result"][0].get<std::string>();
        // Only the beginning is compared, because the assertion message goes on with a line number
        // that changes whenever the engine is edited.
        EXPECT_TRUE(result.starts_with(c.result)) << result;
        // The table is not emptied between cases, so the expected count accumulates: 0, 0, 2, and
        // then 2 after each of the failing batches.
        total += c.stored;
        EXPECT_EQ(sql().scalar("SELECT COUNT(*) FROM logpac"), db::Value(total));
    }
    // Sorting by NUMETIT puts the row sent with a null number first, as 0, and the row with 5
    // second. HORALOG keeps the time alone, without the 1899 date it was sent with.
    auto stored = sql().fetch_all(
        "SELECT DATALOG, HORALOG, NUMETIT, CODEMP, NOMEENTIDADEORIGEM FROM logpac ORDER BY "
        "NUMETIT");
    ASSERT_EQ(stored.rows.size(), 2u);
    EXPECT_EQ(stored.rows[0][2], db::Value(0));  // a null integer is stored as 0
    EXPECT_EQ(stored.rows[1][0].to_string(), "2024-05-06 07:08:09");
    EXPECT_EQ(stored.rows[1][1].to_string(), "13:14:15");
    EXPECT_EQ(stored.rows[1][4], db::Value("Venda"));
}

TEST_F(Module, LogDescriptionsKeepOnlyWhatTheAnsiCodePageHolds) {
    auto r = client().request(
        "POST", post_target("GetInsLogPac"),
        tipo_and_list("I", dataset_list_json(kLogColumns, {log_row("ação € 😀 Ω")})));
    ASSERT_EQ(r.status, 200u) << r.body;
    // The accented letters and the euro sign survive. The emoji and the omega become one question
    // mark each, although the emoji takes two UTF-16 units, so a replacement that counted units
    // would give three marks.
    EXPECT_EQ(sql().scalar("SELECT DESCLOG FROM logpac"), db::Value("ação € ? ?"));
}

// Integers within range go straight into the insert; one beyond it must still fail by name.
TEST_F(Module, ALogNumberBeyondTheIntegerRangeFailsNamingItsColumn) {
    auto columns = kLogColumns;
    // The column is sent as 64-bit, since a 32-bit one could not carry the numbers under test.
    // They lie just outside the range of -2147483648 to 2147483647.
    columns[5] = {"NUMETIT", DataType::Int64};
    for (const std::string numetit : {"2147483648", "-2147483649"}) {
        auto r = client().request(
            "POST", post_target("GetInsLogPac"),
            tipo_and_list("I", dataset_list_json(columns, {log_row("um", numetit)})));
        ASSERT_EQ(r.status, 200u) << r.body;
        const auto result = nlohmann::json::parse(r.body)["result"][0].get<std::string>();
        EXPECT_EQ(result,
                  "'" + numetit + "' is out of the range of integer values for column 'NUMETIT'");
    }
    // Neither number was clipped to the nearest limit and stored.
    EXPECT_EQ(sql().scalar("SELECT COUNT(*) FROM logpac"), db::Value(0));
}

// The first list breaks at the base64 step and the second at decompression. Both end as a 500 with
// an error, unlike a batch that decodes but cannot be stored, which answers 200 with the reason in
// the result.
TEST_F(Module, DatasetListsThatDoNotDecodeFailTheCall) {
    const std::string bad_base64 =
        R"({"type":"Data.FireDACJSONReflect.TFDJSONDataSets","id":1,"fields":{"FDataSets":{"Q":"!!not base64!!"}}})";
    const std::string bad_zlib =
        R"({"type":"Data.FireDACJSONReflect.TFDJSONDataSets","id":1,"fields":{"FDataSets":{"Q":"aGVsbG8gd29ybGQ="}}})";
    for (const auto& list : {bad_base64, bad_zlib}) {
        auto r = client().request("POST", post_target("GetInsLogPac"), tipo_and_list("I", list));
        EXPECT_EQ(r.status, 500u) << r.body;
        EXPECT_NE(r.body.find("\"error\""), std::string::npos);
    }
    EXPECT_EQ(sql().scalar("SELECT COUNT(*) FROM logpac"), db::Value(0));
}

TEST_F(Module, ASessionIsAnsweredInTheLayoutItsClientSent) {
    // A client of its own, hence a session of its own. It is kept for all three requests, because
    // the layout is remembered per session.
    HttpClient c(port_);
    auto first = c.call(std::string(kTsm) + "GetBuscaConfiguracao/");
    EXPECT_NE(first.body.find("FStrBuffer"), std::string::npos);
    // This post carries a list in the plain layout. From then on the same GET is answered in that
    // layout, with the dataset's name as a key and no FStrBuffer.
    auto sent = c.request("POST", post_target("GetInsLogPac"),
                          tipo_and_list("I", dataset_list_json(kLogColumns, {log_row("x")},
                                                               dataset::JsonLayout::Plain)));
    ASSERT_EQ(sent.status, 200u) << sent.body;
    auto after = c.request("GET", std::string(kTsm) + "GetBuscaConfiguracao/");
    EXPECT_EQ(after.body.find("FStrBuffer"), std::string::npos);
    EXPECT_NE(after.body.find(R"("FDataSets":{"qryConfiguracao":")"), std::string::npos)
        << after.body.substr(0, 300);
    // Other sessions keep the default.
    EXPECT_NE(get("GetBuscaConfiguracao/").body.find("FStrBuffer"), std::string::npos);
}

TEST_F(Module, SessionsRunTheSameMethodInParallelOnTheirOwnConnections) {
    // One after the other the two calls would take twice the sleep at least; anything less
    // shows them side by side, with a sleep's worth of room for a busy machine.
    constexpr auto kSleep = 2s;
    auto slow = [&] {
        HttpClient c(port_);
        return c.request("GET", std::string(kTsm) + "GetGenerico/SELECT+SLEEP(" +
                                    std::to_string(kSleep.count()) +
                                    ")+AS+S,+CONNECTION_ID()+AS+C/");
    };
    const auto start = std::chrono::steady_clock::now();
    auto a = std::async(std::launch::async, slow);
    auto b = std::async(std::launch::async, slow);
    auto ra = a.get(), rb = b.get();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2 * kSleep);
    ASSERT_EQ(ra.status, 200u) << ra.body;
    ASSERT_EQ(rb.status, 200u) << rb.body;
    EXPECT_NE(datasets_of(ra)[0].row(0).original()[1].as_int64(),
              datasets_of(rb)[0].row(0).original()[1].as_int64());
}

// Needs no server, hence a plain TEST. The text has 32 hexadecimal digits in groups of 8, 4, 4, 4
// and 12 with 4 hyphens between them, which makes 36 characters and puts the hyphens at 8, 13, 18
// and 23. There are no braces around it.
TEST(ObjectId, IsANewUpperCaseGuidEachTime) {
    const std::string a = module::new_object_id(), b = module::new_object_id();
    EXPECT_NE(a, b);
    ASSERT_EQ(a.size(), 36u);
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            EXPECT_EQ(a[i], '-');
        } else {
            // The cast is needed because isdigit is undefined for negative values, which a plain
            // char can hold.
            EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(a[i])) ||
                        (a[i] >= 'A' && a[i] <= 'F'))
                << a;
        }
    }
}

}  // namespace
}  // namespace quorvi::test
