// An empty value (a null bound as text, or an empty text) that meets a time or number column is
// stored as a lenient database stores it, by every method that writes one; anything else that
// does not fit its column is still refused with the database's message.
#include <gtest/gtest.h>

#include <functional>

#include "sales_fixture.h"

namespace quorvi::test {
namespace {

using dataset::DataType;

// Nothing in `s` is escaped, so a text with a double quote or a backslash in it would give a
// malformed argument. The texts passed here, such as ECF-1 and I, hold neither.
std::string quoted(const std::string& s) {
    return "\"" + s + "\"";
}

// Each helper sends one record through a different writing method and returns the method's answer
// as text, so the tests below can run any of them from a table and compare answers in the same
// way. The value under test is the helper's argument; the rest of the record is fixed or comes
// from the fixture's defaults.
class EmptyValues : public SalesFixture {
  protected:
    void SetUp() override {
        SalesFixture::SetUp();
        // The shift-opening case reads caixamov with no WHERE clause, so a row left from the base
        // set-up could be read in place of the one the case writes. This has to follow the base
        // call, which comes first.
        sql().execute("DELETE FROM caixamov");
    }

    // A sale header as a terminal sends it, with `changes` applied ("\x01" is null).
    static Cells header(std::int64_t sale, const Cells& changes) {
        Cells h = header_row("T1", sale);
        // A change replaces the default that `header_row` gave under that name, or adds the name
        // if it had none; cells not named keep their defaults.
        for (const auto& [name, value] : changes) h[name] = value;
        return h;
    }

    std::string terminal_sale(const Cells& changes) {
        return record("GetGravaVendasCabecalho",
                      list_of(sale_columns(SalePart::Header), {header(1, changes)}));
    }

    std::string printer_sale(const Cells& changes) {
        // The printer's record is the common header with five more columns, appended after the
        // shared ones. Both lists start from `sale_columns`, so a column added there reaches this
        // method too.
        auto columns = sale_columns(SalePart::Header);
        for (const auto& c : columns_of("I:ID_GERADO_CAIXA T:CICCLI T:NOME_CLIENTE T:HORASAID "
                                        "T:HORACHEG"))
            columns.push_back(c);
        return post_text("GravaEcfVendaCabecalho",
                         {quoted("ECF-1"), quoted("I"), list_of(columns, {header(1, changes)})});
    }

    // The item list carries its column definitions but no rows, so the outcome depends on the
    // header alone.
    std::string device_sale(const Cells& changes) {
        auto columns = sale_columns(SalePart::Header);
        columns.emplace_back("ID_GERADO_CAIXA", 'I');
        columns.emplace_back("ID_REPRESENTADA", 'I');
        auto items = sale_columns(SalePart::Item);
        items.emplace_back("ID_GERADO_CAIXA", 'I');
        return post_text("GetGravaVendasFV",
                         {list_of(columns, {header(1, changes)}), list_of(items, {})});
    }

    std::string bar_sale(const std::string& time) {
        // Cells are matched to columns by position: the 17 values below must stay in the order of
        // these 17 definitions. `time` is the second value and so lands in HORA, which is declared
        // as a text of eight characters, the length of 22:00:00. idPreVenda, a number, is sent
        // empty in every call.
        const std::vector<ColumnDef> columns = {{"DATA", DataType::DateTime},
                                                {"HORA", DataType::AnsiString, 8},
                                                {"idMovimento", DataType::Int32},
                                                {"idCliente", DataType::Int32},
                                                {"idVendedor", DataType::AnsiString, 6},
                                                {"CODEMP", DataType::Int32},
                                                {"CAIXA", DataType::Int32},
                                                {"CAIXASEQ", DataType::Int32},
                                                {"SITUACAO", DataType::AnsiString, 1},
                                                {"CFO", DataType::AnsiString, 5},
                                                {"NATOP", DataType::AnsiString, 30},
                                                {"ORIGEM", DataType::AnsiString, 12},
                                                {"TERMINAL", DataType::AnsiString, 30},
                                                {"VLRARR", DataType::Double},
                                                {"idPreVenda", DataType::Int32},
                                                {"NUDAV", DataType::AnsiString, 20},
                                                {"TPOVEN", DataType::AnsiString, 3}};
        return post_text(
            "GetInsDelPedido",
            {quoted("I"), dataset_list_json(
                              columns, {{"2026-03-01 22:00:00", time, "1", "7", "01", "1", "2", "3",
                                         "F", "5102", "VENDA", "BAR", "T1", "0", "", "", "V"}})});
    }

    std::string shift_opening(const std::string& user) {
        // `user` is the eighth value and goes to USUABE, declared here as text although a null in
        // it is expected to be stored as 0. HORABE is a valid time in each call, so it shows that
        // the rest of the row was kept.
        const std::vector<ColumnDef> columns = {
            {"CODFIL", DataType::Int32},          {"CODCAI", DataType::Int32},
            {"DTAABE", DataType::DateTime},       {"SEQABE", DataType::Int32},
            {"NOMFIL", DataType::AnsiString, 60}, {"NOMCAI", DataType::AnsiString, 40},
            {"HORABE", DataType::AnsiString, 8},  {"USUABE", DataType::AnsiString, 10},
            {"USUABN", DataType::AnsiString, 25}, {"SITUACAO", DataType::AnsiString, 1}};
        return post_text("SetAbreCaixaMov",
                         {dataset_list_json(columns, {{"1", "2", "2026-03-01 00:00:00", "1", "LOJA",
                                                       "CAIXA", "08:00:00", user, "ANA", "A"}})});
    }

    // A user as the back office sends one: every column of the table, the numbers of its seller
    // and register as texts.
    std::string user_write(const std::string& tipo, const std::string& seller,
                           const std::string& register_code) {
        std::vector<ColumnDef> columns;
        std::vector<std::string> row;
        // The column list is read from the live schema, so a column added to usu is sent without a
        // change here. Definition and value are appended in the same pass, which keeps the two
        // lists aligned.
        for (const auto& c :
             sql()
                 .fetch_all("SELECT COLUMN_NAME, DATA_TYPE FROM information_schema.COLUMNS "
                            "WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = 'usu' AND "
                            "COLUMN_NAME NOT IN ('DTHR_ALTERACAO', 'ATUALIZADO', 'ID_NIVEL') "
                            "ORDER BY ORDINAL_POSITION")
                 .rows) {
            const std::string name = c[0].to_string(), type = c[1].to_string();
            // Whatever is not int, double or a date type counts as text; the prefix test covers
            // both date and datetime.
            const bool text = type != "int" && type != "double" && !type.starts_with("date");
            // CODVEN and CODCAIXA are forced to text so that an empty or blank string can travel
            // as such and meet the integer column only in the database.
            const bool as_text = text || name == "CODVEN" || name == "CODCAIXA";
            columns.push_back({name,
                               as_text                    ? DataType::WideString
                               : type.starts_with("date") ? DataType::DateTime
                               : type == "int"            ? DataType::Int32
                                                          : DataType::Double,
                               as_text ? 200 : 0});
            // Names are tested before types, so the four named columns get their own values. Other
            // texts get a single S, short enough for a one-character column, and all remaining
            // numbers and dates go out empty, so each user write also exercises those.
            row.push_back(name == "CODI"       ? "7"
                          : name == "USUARIO"  ? "ANA"
                          : name == "CODVEN"   ? seller
                          : name == "CODCAIXA" ? register_code
                          : text               ? "S"
                                               : "");
        }
        return post_text("GetInsDelUsuario", {quoted(tipo), dataset_list_json(columns, {row})});
    }
};

// `write` is a callable so that building the table touches no data: the write happens when the
// loop reaches the case. `stored` should yield one value, since only a scalar is compared.
struct Case {
    const char* name;
    std::function<std::string()> write;
    const char* answer;
    const char* stored;  // a query of the stored value, as text
    const char* expected;
};

TEST_F(EmptyValues, AreStoredAsTheirColumnsEmptyValueByEveryWriter) {
    // Success is answered differently by method: the printer and bar sales return false, the
    // others `kUpdated`.
    const Case cases[] = {
        {"terminal sale, null time",
         [this] {
             return terminal_sale({{"HORA", "\x01"}});
         },
         kUpdated, "SELECT HORA FROM venda", "00:00:00"},
        {"terminal sale, empty time",
         [this] {
             return terminal_sale({{"HORA", ""}});
         },
         kUpdated, "SELECT HORA FROM venda", "00:00:00"},
        {"printer sale, null time",
         [this] {
             return printer_sale({{"HORA", "\x01"}});
         },
         "false", "SELECT HORA FROM venda", "00:00:00"},
        {"sales-force sale, empty time",
         [this] {
             return device_sale({{"HORA", ""}});
         },
         kUpdated, "SELECT HORA FROM venda", "00:00:00"},
        {"bar sale, null time", [this] { return bar_sale("\x01"); }, "false",
         "SELECT HORA FROM venda", "00:00:00"},
        {"bar sale, empty time", [this] { return bar_sale(""); }, "false", "SELECT HORA FROM venda",
         "00:00:00"},
        {"shift opening, null user", [this] { return shift_opening("\x01"); }, kUpdated,
         "SELECT CONCAT(USUABE, ' ', HORABE) FROM caixamov", "0 08:00:00"},
        {"new user, empty seller and register", [this] { return user_write("I", "", ""); },
         kUpdated, "SELECT CONCAT(CODVEN, ' ', CODCAIXA) FROM usu", "0 0"},
        {"changed user, empty seller",
         [this] {
             // The row to change is inserted inside the callable because the loop empties usu just
             // before calling it. CODI 7 matches the user that `user_write` sends. Seller 4 must
             // become 0 and register 5 must become 6, so the result "0 6" proves that the empty
             // seller overwrote the old one and was not skipped.
             sql().execute(
                 "INSERT INTO usu (CODI, USUARIO, CODVEN, CODCAIXA) VALUES (7, 'ANA', 4, "
                 "5)");
             return user_write("A", "", "6");
         },
         kUpdated, "SELECT CONCAT(CODVEN, ' ', CODCAIXA) FROM usu", "0 6"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The queries have no WHERE clause and the sale cases reuse sale number 1, so a row from
        // an earlier case could collide with the new one or be read in its place.
        for (const char* t : {"venda", "caixamov", "usu"})
            sql().execute(std::string("DELETE FROM ") + t);
        // The write has to come before the query of its result. Both checks are EXPECT, so a
        // failing case does not stop the later ones.
        EXPECT_EQ(c.write(), c.answer);
        EXPECT_EQ(scalar(c.stored).to_string(), c.expected);
    }
}

// Each case checks the exact database message and then that no row was stored. A single space is
// not an empty value: the seller "" is stored as 0 above, while " " is refused here.
TEST_F(EmptyValues, WhatDoesNotFitItsColumnIsStillRefused) {
    const Case cases[] = {
        // VENDEDOR holds six characters: nothing is cut to fit.
        {"too long a text",
         [this] {
             // Seven characters, one more than the column holds.
             return terminal_sale({{"VENDEDOR", "V123456"}});
         },
         "Data too long for column 'VENDEDOR' at row 1", "SELECT COUNT(*) FROM venda", "0"},
        {"a time that is no time",
         [this] {
             return terminal_sale({{"HORA", "tarde"}});
         },
         "Incorrect time value: 'tarde' for column `quorvi_test`.`venda`.`HORA` at row 1",
         "SELECT COUNT(*) FROM venda", "0"},
        {"a blank number", [this] { return user_write("I", " ", "1"); },
         "Incorrect integer value: ' ' for column `quorvi_test`.`usu`.`CODVEN` at row 1",
         "SELECT COUNT(*) FROM usu", "0"},
    };
    // No tables are cleared between these cases, since a refused write leaves none behind. If one
    // did store a row, later counts on the same table would fail as well.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.write(), c.answer);
        EXPECT_EQ(scalar(c.stored).to_string(), c.expected);
    }
}

}  // namespace
}  // namespace quorvi::test
