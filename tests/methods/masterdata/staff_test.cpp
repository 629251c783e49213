// Sellers, employees, the time clock, prescribers and buyers through HTTP.
#include <gtest/gtest.h>

#include <ctime>
#include <future>

#include "method_test.h"

namespace quorvi::test {
namespace {

using dataset::DataType;
using Strings = std::vector<std::string>;

constexpr DataType kText = DataType::AnsiString;

// Fixture for the staff tests. It empties the five tables before each test, which lets the tests
// read a table without a WHERE when they have put in a single row.
class Staff : public MethodTest {
  protected:
    void SetUp() override {
        MethodTest::SetUp();
        // TRUNCATE also restarts the automatic numbering, which a plain DELETE would not. The
        // buyer case depends on it, as it expects its first row to get ID 1.
        for (const char* t : {"vendedor", "funcionarios", "ponto", "prescritor", "comprador"})
            sql().execute(std::string("TRUNCATE TABLE ") + t);
    }
};

// The order matters: the seller rows in the tests are plain lists of cells matched to these
// columns by position.
const std::vector<ColumnDef> kSeller = {
    {"CODVEN", DataType::Int32},  {"VENDEDOR", kText, 10},       {"NOME", kText, 40},
    {"TAXAVI", DataType::Double}, {"TAXAPR", DataType::Double},  {"TAXACC", DataType::Double},
    {"TAXACD", DataType::Double}, {"DESCMAX", DataType::Double}, {"DESCMAX_GER", DataType::Double},
    {"CODFUN", DataType::Int32},  {"VLRARR", DataType::Double},  {"IDEMPRESA", DataType::Int32},
    {"CPF", kText, 17},           {"SENHA", kText, 60}};

// employee() fills cells 0, 2, 4 and 5 by number, so inserting or moving a column near the top
// means changing that helper too.
const std::vector<ColumnDef> kEmployee = {{"CODIGO", DataType::Int32},
                                          {"CPF", kText, 17},
                                          {"NOME", kText, 60},
                                          {"FUNCAO", kText, 30},
                                          {"DTADMICAO", DataType::DateTime},
                                          {"SALARIO", DataType::Double},
                                          {"COMSS", DataType::Double},
                                          {"ComisVlr", DataType::Double},
                                          {"AGENCIA", kText, 10},
                                          {"CONTACO", kText, 20},
                                          {"BANCO", kText, 5},
                                          {"FLAGAT", kText, 5},
                                          {"QTDDEP", DataType::Int32},
                                          {"QTDFLT", DataType::Int32},
                                          {"CALCULO", kText, 5},
                                          {"FALTA", kText, 5},
                                          {"MOTORISTA", kText, 5},
                                          {"SALCONT", DataType::Double},
                                          {"TPOCOB", kText, 5},
                                          {"FRMPAG", kText, 5},
                                          {"APELIDO", kText, 30},
                                          {"ENDERECO", kText, 60},
                                          {"BAIRRO", kText, 30},
                                          {"CIDADE", kText, 30},
                                          {"CEP", kText, 11},
                                          {"FONE01", kText, 15},
                                          {"FONE02", kText, 15},
                                          {"TIPOFUNC", DataType::Int32}};

// Builds a full-width row with code, name, admission date and salary. The remaining cells stay
// empty, and an empty code is allowed for employees that are still to be numbered.
std::vector<std::string> employee(const std::string& code, const std::string& name) {
    std::vector<std::string> row(kEmployee.size());
    row[0] = code;
    row[2] = name;
    row[4] = "2023-03-01 00:00:00";
    row[5] = "1500.5";
    return row;
}

TEST_F(Staff, EachWriteInsertsUpdatesAndDeletesByItsKey) {
    // Each case gives the route, the table, the columns, the row to insert, the same row changed,
    // and the column in which the change shows. The key cell is equal in both rows, so the update
    // finds what the insert wrote.
    const std::vector<BatchCase> cases = {
        {"GetInsDelVendedor",
         "vendedor",
         kSeller,
         {"1", "01", "Ana", "1", "2", "3", "4", "5", "6", "0", "0", "1", "123", ""},
         {"1", "01", "Ana Maria", "1", "2", "3", "4", "5", "6", "0", "0", "1", "123", ""},
         "NOME"},
        {"GetInsDelPrescritor",
         "prescritor",
         {{"CODIGO", DataType::Int32},
          {"NOMEPR", kText, 60},
          {"CONSEL", kText, 20},
          {"CONSUF", kText, 2},
          {"NREGISTRO", kText, 20},
          {"RMS_REGISTRO", kText, 20},
          {"DTEMISSAO", DataType::DateTime},
          {"DATA_ALTER", DataType::DateTime}},
         {"9", "Dr. Silva", "CRM", "RN", "1234", "", "2020-01-01 00:00:00", ""},
         {"9", "Dr. Silva", "CRM", "PE", "1234", "", "2020-01-01 00:00:00", ""},
         "CONSUF"},
        // The database numbers buyers: the first of an emptied table is 1.
        {"GetInsDelComprador",
         "comprador",
         {{"ID", DataType::Int32},
          {"NOME", kText, 60},
          {"TIPO_DOC", kText, 30},
          {"DOCUMENTO", kText, 20},
          {"RG_OE", kText, 6},
          {"RG_UF", kText, 2},
          {"ENDERECO", kText, 60},
          {"NUMERO", kText, 10},
          {"BAIRRO", kText, 30},
          {"CIDADE", kText, 30},
          {"CIDADE_UF", kText, 2},
          {"TELEFONE", kText, 15},
          {"SEXO", kText, 1},
          {"NASCIMENTO", DataType::DateTime}},
         {"1", "Joao", "RG", "123", "SSP", "RN", "", "", "", "", "", "", "M",
          "1990-05-01 00:00:00"},
         {"1", "Joao", "RG", "123", "SSP", "RN", "", "", "", "", "", "", "F",
          "1991-05-01 00:00:00"},
         "SEXO"},
    };
    // The read of DTEMISSAO below has no WHERE, so it relies on each case deleting its row again,
    // prescriber 9 included.
    for (const auto& c : cases) check_insert_update_delete(c);
    // A null date is stored as the zero date of the clients.
    EXPECT_EQ(write("GetInsDelPrescritor", "I",
                    {{"CODIGO", DataType::Int32},
                     {"NOMEPR", kText, 60},
                     {"CONSEL", kText, 20},
                     {"CONSUF", kText, 2},
                     {"NREGISTRO", kText, 20},
                     {"RMS_REGISTRO", kText, 20},
                     {"DTEMISSAO", DataType::DateTime},
                     {"DATA_ALTER", DataType::DateTime}},
                    {{"1", "", "", "", "", "", "", ""}}),
              "Registro Atualizado");
    EXPECT_EQ(scalar_text("SELECT DTEMISSAO FROM prescritor"), "1899-12-30");
}

TEST_F(Staff, NewEmployeesAreNumberedAfterTheHighestCodeWhateverTheyCarry) {
    // The highest code is inserted first, so numbering after the last inserted row would give 5
    // and be noticed.
    sql().execute("INSERT INTO funcionarios (CODIGO, NOME) VALUES (12, 'Doze'), (4, 'Quatro')");
    // Ana carries code 4, which is already taken by Quatro, and Bia carries none. Both must get
    // new numbers, 13 and 14, following 12.
    ASSERT_EQ(
        write("GetInsDelFuncionarios", "I", kEmployee, {employee("4", "Ana"), employee("", "Bia")}),
        "Registro Atualizado");
    EXPECT_EQ(scalar_text("SELECT GROUP_CONCAT(CODIGO, NOME ORDER BY CODIGO) FROM funcionarios"),
              "4Quatro,12Doze,13Ana,14Bia");
    EXPECT_EQ(scalar_text("SELECT SALARIO FROM funcionarios WHERE CODIGO = 14"), "1500.5");

    ASSERT_EQ(write("GetInsDelFuncionarios", "A", kEmployee, {employee("13", "Ana Paula")}),
              "Registro Atualizado");
    // The row sent has a blank name and a salary that Quatro does not have, so the delete can only
    // be going by the code.
    ASSERT_EQ(write("GetInsDelFuncionarios", "D", kEmployee, {employee("4", "")}),
              "Registro Atualizado");
    EXPECT_EQ(scalar_text("SELECT GROUP_CONCAT(CODIGO, NOME ORDER BY CODIGO) FROM funcionarios"),
              "12Doze,13Ana Paula,14Bia");
}

TEST_F(Staff, ConcurrentEmployeeInsertsNeverShareACode) {
    // Six calls of three employees each make 18 rows, enough for calls to overlap while they
    // choose their codes.
    constexpr int kCalls = 6;
    const auto body = tipo_and_list(
        "I",
        dataset_list_json(kEmployee, {employee("", "a"), employee("", "b"), employee("", "c")}));
    std::vector<std::future<std::string>> calls;
    for (int i = 0; i < kCalls; ++i) {
        // The async policy starts a thread for each call instead of deferring it until get(). The
        // lambda borrows body, which outlives the calls because the loop below waits for all of
        // them.
        calls.push_back(std::async(std::launch::async, [&] {
            // Each thread has its own client, so the requests do not queue behind one shared
            // connection.
            HttpClient c(port_);
            return c.request("POST", "/datasnap/rest/TSM/%22GetInsDelFuncionarios%22/", body).body;
        }));
    }
    for (auto& f : calls) EXPECT_EQ(f.get(), R"({"result":["Registro Atualizado"]})");
    // Two calls that read the same highest code would hand out equal numbers, and the distinct
    // count would fall below 18.
    EXPECT_EQ(scalar_text("SELECT COUNT(DISTINCT CODIGO) FROM funcionarios"),
              std::to_string(kCalls * 3));
    // The table started empty, so a maximum of 18 with 18 distinct codes means 1 to 18 without
    // gaps.
    EXPECT_EQ(scalar_text("SELECT MAX(CODIGO) FROM funcionarios"), std::to_string(kCalls * 3));
}

// The first four columns identify a clock entry, and the last two hold its times. Times travel as
// date-times on 1899-12-30, of which the table keeps the time of day.
const std::vector<ColumnDef> kClock = {
    {"DATA", DataType::DateTime},        {"TURNO", kText, 10},
    {"ID_FUNCIONARIO", DataType::Int32}, {"SEQ", DataType::Int32},
    {"ENTRADA", DataType::DateTime},     {"SAIDA", DataType::DateTime}};

// Today's date in local time as yyyy-mm-dd. It is compared with dates the server writes, so the
// test process and the server have to agree on the time zone.
std::string today() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    // The date takes ten characters and a terminator, which fits.
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &tm);
    return text;
}

TEST_F(Staff, TimeClockTakesTheServersClockAndFindsEntriesByAllTheirKeys) {
    // Clocking in: today's date and the time of the call, whatever the row says.
    ASSERT_EQ(write("GetInsDelPonto", "I", kClock,
                    {{"2001-01-01 00:00:00", "M", "7", "1", "1899-12-30 01:02:03", ""}}),
              "Registro Atualizado");
    EXPECT_EQ(scalar_text("SELECT DATA FROM ponto"), today());
    // The row said 01:02:03, but the entry must lie within five seconds of the database clock.
    EXPECT_EQ(scalar_text("SELECT ABS(TIME_TO_SEC(TIMEDIFF(CURTIME(), ENTRADA))) < 5 FROM ponto"),
              "1");
    // The exit was sent empty and is stored as midnight, not as NULL.
    EXPECT_EQ(scalar_text("SELECT SAIDA FROM ponto"), "00:00:00");

    // Clocking out touches the same date, period, employee and sequence only.
    sql().execute(
        "INSERT INTO ponto VALUES (CURDATE() - INTERVAL 1 DAY, 'M', 7, 1, '08:00', '12:00'), "
        "(CURDATE(), 'M', 7, 2, '13:00', NULL)");
    const std::string date = today() + " 00:00:00";
    // On an update the entry time comes from the row, 07:58, while the exit is the time of the
    // call and the 23:59 that was sent is ignored.
    ASSERT_EQ(write("GetInsDelPonto", "A", kClock,
                    {{date, "M", "7", "1", "1899-12-30 07:58:00", "1899-12-30 23:59:00"}}),
              "Registro Atualizado");
    EXPECT_EQ(scalar_text("SELECT ENTRADA FROM ponto WHERE DATA = CURDATE() AND SEQ = 1"),
              "07:58:00");
    EXPECT_EQ(scalar_text("SELECT ABS(TIME_TO_SEC(TIMEDIFF(CURTIME(), SAIDA))) < 5 FROM ponto "
                          "WHERE DATA = CURDATE() AND SEQ = 1"),
              "1");
    // Yesterday's entry differs from the updated one only in its date, and the entry checked next
    // only in its sequence. Both must keep their times.
    EXPECT_EQ(scalar_text("SELECT CONCAT(ENTRADA, SAIDA) FROM ponto WHERE DATA < CURDATE()"),
              "08:00:0012:00:00");
    EXPECT_EQ(scalar_text("SELECT ENTRADA FROM ponto WHERE SEQ = 2"), "13:00:00");

    // Deleting needs the stored times too.
    const Strings yesterday = {"", "M", "7", "1", "1899-12-30 08:00:00", "1899-12-30 12:00:01"};
    // The date is asked of the database, since the row was inserted with its CURDATE().
    const std::string day_before =
        scalar_text("SELECT DATE_FORMAT(CURDATE() - INTERVAL 1 DAY, '%Y-%m-%d 00:00:00')");
    auto row = yesterday;
    row[0] = day_before;
    // The exit is one second off the stored 12:00:00. The call still reports success, but nothing
    // matches, so all three rows remain.
    ASSERT_EQ(write("GetInsDelPonto", "D", kClock, {row}), "Registro Atualizado");
    EXPECT_EQ(scalar_text("SELECT COUNT(*) FROM ponto"), "3");
    row[5] = "1899-12-30 12:00:00";
    ASSERT_EQ(write("GetInsDelPonto", "D", kClock, {row}), "Registro Atualizado");
    EXPECT_EQ(scalar_text("SELECT COUNT(*) FROM ponto WHERE DATA < CURDATE()"), "0");

    // As with products, an unknown tipo fails for a row and passes for an empty list.
    EXPECT_NE(write("GetInsDelPonto", "X", kClock, {row}), "Registro Atualizado");
    EXPECT_EQ(write("GetInsDelPonto", "X", kClock, {}), "Registro Atualizado");
}

TEST_F(Staff, SellerSearchMatchesContainedTextsAndReturnsTheCallersColumns) {
    sql().execute(
        "INSERT INTO vendedor (CODVEN, VENDEDOR, NOME, CPF) VALUES (1, '001', 'Ana', '111'), "
        "(2, '010', 'Bruno', '222'), (3, '100', 'Carla', '311'), (0, '01', 'Nenhum', '')");
    // The segments are code, VENDEDOR, NOME, CPF and the columns to return. Sellers 1, 2 and 0 all
    // contain "01", but code 0 is left out, and "100" does not contain it.
    EXPECT_EQ(column(query("getVendedor//01///CODVEN"), "CODVEN"), (Strings{"1", "2"}));
    // With the four conditions empty, every seller except code 0 is returned. The space after the
    // comma in the column list is accepted.
    auto ds = query("getVendedor/////NOME,%20CPF");
    ASSERT_EQ(ds.columns.size(), 2u);
    EXPECT_EQ(column(ds, "NOME"), (Strings{"Ana", "Bruno", "Carla"}));
    // An asterisk asks for all columns in place of a list.
    EXPECT_EQ(column(query("getVendedor/3////*"), "NOME"), (Strings{"Carla"}));
    // Conditions combine: Bruno and Carla have an "r", Ana and Carla have "11" in the CPF, and
    // only Carla meets both.
    EXPECT_EQ(column(query("getVendedor///r/11/NOME"), "NOME"), (Strings{"Carla"}));
}

}  // namespace
}  // namespace quorvi::test
