// Users, client programs, screens, levels and rights through HTTP, and the user and seller
// feeds that hand their passwords to terminals.
#include <gtest/gtest.h>

#include <algorithm>

#include "method_test.h"

namespace quorvi::test {
namespace {

using dataset::DataType;
using Strings = std::vector<std::string>;

// Empties the tables these tests count and compare in full, then derives the columns of a client's
// user dataset from the database's own schema, so that user() can build a whole row for a table
// with hundreds of columns.
class Access : public MethodTest {
  protected:
    void SetUp() override {
        MethodTest::SetUp();
        // Many checks below read a table without a WHERE, so rows left by another test would
        // change their results.
        for (const char* t : {"usu", "programas", "telas", "niveis", "telas_acesso", "vendedor"})
            sql().execute(std::string("DELETE FROM ") + t);
        // A client's user dataset: every column the method writes.
        for (const auto& row :
             sql()
                 .fetch_all("SELECT COLUMN_NAME, DATA_TYPE FROM information_schema.COLUMNS "
                            "WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = 'usu' AND "
                            "COLUMN_NAME NOT IN ('DTHR_ALTERACAO', 'ATUALIZADO', 'ID_NIVEL') "
                            "ORDER BY ORDINAL_POSITION")
                 .rows) {
            const std::string name = row[0].to_string(), type = row[1].to_string();
            // Both date and datetime start with "date" and become DateTime; a type not named here
            // is sent as text. Only text columns carry a size.
            const DataType t = type == "int"              ? DataType::Int32
                               : type == "double"         ? DataType::Double
                               : type.starts_with("date") ? DataType::DateTime
                                                          : DataType::WideString;
            user_.push_back({name, t, t == DataType::WideString ? 200 : 0});
        }
    }

    // A user row: its code, login and passwords, "S" in every right.
    Strings user(const std::string& code, const std::string& login, const std::string& password,
                 const std::string& right = "S") {
        // The named columns are tested before the type, otherwise the login and the passwords
        // would be filled with the right's letter. Numbers and dates not named here stay empty.
        // The "-mb" ending keeps the two passwords apart, so a feed that swapped them would be
        // noticed.
        Strings row;
        for (const auto& c : user_) {
            row.push_back(c.name == "CODI"                 ? code
                          : c.name == "USUARIO"            ? login
                          : c.name == "SENHA"              ? password
                          : c.name == "SENHA_MB"           ? password + "-mb"
                          : c.name == "DESCOMAX"           ? "12.5"
                          : c.type == DataType::WideString ? right
                                                           : "");
        }
        return row;
    }

    std::string stored(const std::string& statement) { return scalar_text(statement); }

    // In the table's order, which is also the order of the values in a row from user().
    std::vector<ColumnDef> user_;
};

// The rows in the tests give their values by position, in the order of these columns. A size is
// given for text and left out for numbers.
const std::vector<ColumnDef> kProgram = {{"ID", DataType::WideString, 20},
                                         {"DESCRICAO", DataType::WideString, 100}};
const std::vector<ColumnDef> kScreen = {{"ID_PROGRAMA", DataType::WideString, 20},
                                        {"ID", DataType::WideString, 60},
                                        {"DESCRICAO", DataType::WideString, 100},
                                        {"MENU_VISIVEL", DataType::WideString, 5}};
const std::vector<ColumnDef> kLevel = {{"ID", DataType::Int32},
                                       {"DESCRICAO", DataType::WideString, 60}};
// The supervisor's password SENHA_SUP is sent with the right; the screen's own password is not,
// and joins the feed from telas.
const std::vector<ColumnDef> kRight = {{"ID", DataType::Int32},
                                       {"ID_NIVEL", DataType::Int32},
                                       {"ID_PROGRAMA", DataType::WideString, 20},
                                       {"ID_TELA", DataType::WideString, 60},
                                       {"VISUALIZA", DataType::WideString, 5},
                                       {"INSERE", DataType::WideString, 5},
                                       {"ALTERA", DataType::WideString, 5},
                                       {"EXCLUI", DataType::WideString, 5},
                                       {"SENHA_SUP", DataType::WideString, 60}};

TEST_F(Access, AUserIsStoredWithSealedPasswordsAndFedToTerminalsAsSent) {
    // The columns come from the live schema, so a column added to usu or dropped from it shows up
    // here first.
    ASSERT_EQ(user_.size(), 288u);
    ASSERT_EQ(write("GetInsDelUsuario", "I", user_, {user("7", "ANA", "s3nh@ ç")}),
              "Registro Atualizado");
    for (const char* c : {"SENHA", "SENHA_MB"}) {
        // The table holds a single row, so no WHERE is needed.
        const std::string s = stored(std::string("SELECT ") + c + " FROM usu");
        // The prefix marks a sealed value. The next check makes sure the password is not simply
        // stored behind it.
        EXPECT_TRUE(s.starts_with("$qv1$")) << c << ": " << s;
        EXPECT_EQ(s.find("s3nh@"), std::string::npos) << c;
    }
    EXPECT_EQ(stored("SELECT PAGAR_ATERAR FROM usu"), "S");
    EXPECT_EQ(stored("SELECT DESCOMAX FROM usu"), "12.5");

    // Every user feed gives the passwords back opened; the plain feed's dates are not used.
    for (const char* feed :
         {"GetImpUsuarioTodos/", "GetImpUsuarioFV/", "GetImpUsuario/2001-01-01/2001-01-01/",
          "GetImpUsuarioAut/2000-01-01%2000:00:00/"}) {
        const auto ds = query(feed);
        // The password holds an @, a space and a letter outside ASCII, so this also shows that
        // sealing and opening keep the text's encoding.
        EXPECT_EQ(column(ds, "SENHA"), Strings{"s3nh@ ç"}) << feed;
        EXPECT_EQ(column(ds, "SENHA_MB"), Strings{"s3nh@ ç-mb"}) << feed;
        // The 288 columns the client sends and the three that SetUp leaves out: 288 + 3 = 291.
        EXPECT_EQ(ds.columns.size(), 291u) << feed;
    }

    // The update must seal the new password as the insert did, since the feed opens it again
    // below, and must replace the rights, here S by N.
    ASSERT_EQ(write("GetInsDelUsuario", "A", user_, {user("7", "ANA", "nova", "N")}),
              "Registro Atualizado");
    EXPECT_EQ(stored("SELECT PAGAR_ATERAR FROM usu"), "N");
    EXPECT_EQ(column(query("GetImpUsuarioFV/"), "SENHA"), Strings{"nova"});

    // An empty dataset is a success that stores nothing: the count after the following delete is
    // 0.
    EXPECT_EQ(write("GetInsDelUsuario", "I", user_, {}), "Registro Atualizado");
    // The delete finds its user by the code; login and password are sent empty.
    EXPECT_EQ(write("GetInsDelUsuario", "D", user_, {user("7", "", "")}), "Registro Atualizado");
    EXPECT_EQ(stored("SELECT COUNT(*) FROM usu"), "0");

    // Stored before encryption existed: given back as stored.
    sql().execute("INSERT INTO usu (CODI, USUARIO, SENHA) VALUES (8, 'BIA', '1234')");
    // BIA's password has no prefix, so the feed must pass it through instead of trying to open it.
    EXPECT_EQ(column(query("GetImpUsuarioTodos/"), "SENHA"), Strings{"1234"});
}

TEST_F(Access, SellerFeedsOpenTheSellersPasswords) {
    // One seller has a sealed password and the other a plain one, so a feed that returns both has
    // to tell them apart row by row.
    sql().execute(
        "INSERT INTO vendedor (CODVEN, SENHA, DTHR_ALTERACAO, ATUALIZADO) VALUES "
        "(1, :sealed, '2026-03-10 10:00:00', 'S'), (2, 'antiga', '2026-03-09 10:00:00', 'N')",
        {{"sealed", passwords_.seal("4321")}});
    // Neither seller was changed in 2030, yet both are returned: the dates in this path do not
    // filter.
    EXPECT_EQ(column(query("GetImpVendedor/2030-01-01/2030-01-01/"), "SENHA"),
              (Strings{"4321", "antiga"}));
    // The moment given is exactly seller 1's DTHR_ALTERACAO, so the lower bound includes it.
    // Seller 2, changed the day before, is left out.
    EXPECT_EQ(column(query("GetImpVendedorAut/2026-03-10%2010:00:00/"), "SENHA"), Strings{"4321"});
    // Seller 2, whose ATUALIZADO is N, is not in this feed.
    EXPECT_EQ(column(query("GetImpVendedorTodos/"), "SENHA"), Strings{"4321"});
}

TEST_F(Access, DeletesAreRefusedWhileInUseAndWhenTheCheckFails) {
    sql().execute("INSERT INTO programas VALUES ('1', 'Um'), ('2', 'Dois')");
    sql().execute("INSERT INTO telas (ID_PROGRAMA, ID, DESCRICAO) VALUES ('1', '10', 'Caixa')");
    sql().execute(
        "INSERT INTO telas_acesso (ID, ID_NIVEL, ID_PROGRAMA, ID_TELA) VALUES "
        "(1, 5, '1', '10')");
    sql().execute("INSERT INTO niveis VALUES (5, 'Gerente'), (6, 'Livre')");
    // Sets up one use of each kind: program 1 has a screen, screen 10 of program 1 has a right,
    // and level 5 has a user. Program 2 and level 6 are free.
    sql().execute("INSERT INTO usu (CODI, USUARIO, ID_NIVEL) VALUES (1, 'ANA', 5)");
    const auto count = [&](const std::string& table) {
        return stored("SELECT COUNT(*) FROM " + table);
    };

    // The answer is compared whole, including its trailing space; left is the number of rows that
    // must remain in the table afterwards.
    struct Case {
        std::string method;
        std::vector<ColumnDef> columns;
        std::vector<Strings> rows;
        std::string answer;
        std::string table, left;
    };
    // In the first getInsDelNiveis case the free level comes before the refused one and still
    // stays, so a refusal covers the whole call and not just the rows after it. An empty dataset
    // is answered with empty text and deletes nothing.
    const std::vector<Case> cases = {
        // The refused row comes first: nothing is deleted, and the answer names it.
        {"getInsDelProgramas",
         kProgram,
         {{"1", "Um"}, {"2", "Dois"}},
         "Telas possui Um, não pode ser excluído! ",
         "programas",
         "2"},
        {"getInsDelTelas",
         kScreen,
         {{"1", "10", "Caixa", ""}},
         "Telas_acesso possui Caixa, não pode ser excluído! ",
         "telas",
         "1"},
        {"getInsDelNiveis",
         kLevel,
         {{"6", "Livre"}, {"5", "Gerente"}},
         "usuario possui Gerente, não pode ser excluído! ",
         "niveis",
         "2"},
        {"getInsDelNiveis", kLevel, {{"6", "Livre"}}, "Registro Atualizado", "niveis", "1"},
        {"getInsDelProgramas", kProgram, {}, "", "programas", "2"},
        {"getInsDelTelas_Acesso", kRight, {}, "", "telas_acesso", "1"},
    };
    // The cases share their tables and run in order: level 6 survives the refused call, then goes
    // in the next one, which leaves 1.
    for (const auto& c : cases) {
        EXPECT_EQ(write(c.method, "D", c.columns, c.rows), c.answer) << c.method;
        EXPECT_EQ(count(c.table), c.left) << c.method;
    }

    // A screen of another program with the same ID is not kept by these rights.
    sql().execute("INSERT INTO telas (ID_PROGRAMA, ID, DESCRICAO) VALUES ('2', '10', 'Outra')");
    // Program and ID together name a screen. The right belongs to screen 10 of program 1, so
    // screen 10 of program 2 is free to go.
    EXPECT_EQ(write("getInsDelTelas", "D", kScreen, {{"2", "10", "Outra", ""}}),
              "Registro Atualizado");

    // A check that cannot run refuses the delete with its error.
    sql().execute("RENAME TABLE telas TO telas_away");
    // With telas renamed, the search for the program's screens fails. The delete must not take
    // that failure for finding none.
    const std::string answer = write("getInsDelProgramas", "D", kProgram, {{"2", "Dois"}});
    // Renamed back before anything is checked, so that the table is in place for what follows
    // whatever the answer was.
    sql().execute("RENAME TABLE telas_away TO telas");
    EXPECT_NE(answer.find("telas"), std::string::npos) << answer;
    EXPECT_EQ(count("programas"), "2");
    // The same delete goes through once the check can run, since program 2's screen was deleted
    // above.
    EXPECT_EQ(write("getInsDelProgramas", "D", kProgram, {{"2", "Dois"}}), "Registro Atualizado");
}

TEST_F(Access, RightsCarryASealedSupervisorPasswordAndTheScreensPassword) {
    sql().execute(
        "INSERT INTO telas (ID_PROGRAMA, ID, DESCRICAO, SENHA) VALUES "
        "('1', '10', 'Caixa', 'tela'), ('2', '10', 'Outra', 'outra')");
    ASSERT_EQ(write("getInsDelTelas_Acesso", "I", kRight,
                    {{"1", "5", "1", "10", "S", "S", "N", "N", "sup"},
                     {"2", "6", "1", "11", "S", "N", "N", "N", ""}}),
              "Registro Atualizado");
    // Like the users' passwords, the supervisor's is sealed in the table and opened by the feed
    // below.
    EXPECT_TRUE(stored("SELECT SENHA_SUP FROM telas_acesso WHERE ID = 1").starts_with("$qv1$"));

    // A right comes once for each screen of its screen's ID, in whichever program.
    auto ds = query("GetTelas_Acesso/%201%20///");
    EXPECT_EQ(column(ds, "SENHA_SUP"), (Strings{"sup", "sup"}));
    auto screens = column(ds, "SENHA");
    // Sorted because the test does not rely on which of the two screens comes first.
    std::sort(screens.begin(), screens.end());
    EXPECT_EQ(screens, (Strings{"outra", "tela"}));
    // Right 2 names screen 11, which has no row in telas, so it is not in the feed although its
    // level matches.
    EXPECT_EQ(column(query("GetTelas_Acesso//6///"), "ID"), Strings{});

    ASSERT_EQ(write("getInsDelTelas_Acesso", "A", kRight,
                    {{"1", "7", "1", "10", "N", "N", "S", "S", "nova"}}),
              "Registro Atualizado");
    // Looks the right up by level, program and screen after its level changed from 5 to 7. It
    // still comes twice, so the program in the path chooses among rights and not among the screens
    // joined to them.
    ds = query("GetTelas_Acesso//7/1/10/");
    EXPECT_EQ(column(ds, "ALTERA"), (Strings{"S", "S"}));
    EXPECT_EQ(column(ds, "SENHA_SUP"), (Strings{"nova", "nova"}));
}

TEST_F(Access, SearchesOfProgramsScreensAndLevels) {
    sql().execute(
        "INSERT INTO programas VALUES ('1', 'Retaguarda'), ('2', 'Caixa'), "
        "('0', 'Nenhum')");
    sql().execute(
        "INSERT INTO telas (ID_PROGRAMA, ID, DESCRICAO) VALUES ('1', '10', 'Vendas'), "
        "('2', '10', 'Vendas PDV'), ('2', '20', 'Fechamento')");
    sql().execute("INSERT INTO niveis VALUES (1, 'Gerente'), (2, 'Caixa')");
    // One search: the path with its filters and column list, then the column whose values are
    // compared in order.
    struct Case {
        std::string path, column;
        Strings expected;
    };
    // The last part of each path is the column list; the parts before it filter, and an empty one
    // does not. Program 0 exists but is missing from the first answer. The text matches inside a
    // description: "guar" finds Retaguarda. Spaces around a code are dropped, so %202%20 finds
    // program 2.
    const std::vector<Case> cases = {
        {"GetProgramas///*", "ID", {"1", "2"}},
        {"GetProgramas/%202%20//*", "DESCRICAO", {"Caixa"}},
        {"GetProgramas//guar/*", "ID", {"1"}},
        {"GetNiveis//Ca/*", "ID", {"2"}},
        {"GetNiveis/1//ID,DESCRICAO", "DESCRICAO", {"Gerente"}},
        {"GetTelas////*", "DESCRICAO", {"Vendas", "Vendas PDV", "Fechamento"}},
        {"GetTelas/2/10//*", "DESCRICAO", {"Vendas PDV"}},
        {"GetTelas///Vendas/*", "ID_PROGRAMA", {"1", "2"}},
    };
    for (const auto& c : cases) EXPECT_EQ(column(query(c.path), c.column), c.expected) << c.path;

    // The caller's columns are checked against the table; an empty list is no list.
    EXPECT_EQ(get("GetNiveis///").status, 500u);
    // A list of one valid column gives a dataset with just that column.
    EXPECT_EQ(query("GetProgramas///DESCRICAO").columns.size(), 1u);
    EXPECT_EQ(get("GetTelas////ID;DROP%20TABLE%20telas").status, 500u);
    // The text after the column name was not run: the table and its three rows are still there.
    EXPECT_EQ(stored("SELECT COUNT(*) FROM telas"), "3");
}

TEST_F(Access, ThemeOfOneUserByCodeOrLoginOrOfEveryUser) {
    // The user with code 0 is there to show whom a change for every user leaves out.
    sql().execute("INSERT INTO usu (CODI, USUARIO) VALUES (1, 'ANA'), (2, 'BIA'), (0, 'SIS')");
    EXPECT_EQ(get("SetThema/1//Escuro").body, R"({"result":["Registro Atualizado"]})");
    // GROUP_CONCAT skips NULL, so COALESCE is what keeps users without a theme visible. Ordered by
    // code the list reads SIS, ANA, BIA, and only ANA has changed.
    EXPECT_EQ(stored("SELECT GROUP_CONCAT(COALESCE(THEMA, '-') ORDER BY CODI) FROM usu"),
              "-,Escuro,-");
    // Without a code the login chooses the user. The next call gives neither and reaches ANA and
    // BIA.
    EXPECT_EQ(get("SetThema//BIA/Claro").body, R"({"result":["Registro Atualizado"]})");
    EXPECT_EQ(get("SetThema///Azul").body, R"({"result":["Registro Atualizado"]})");
    // SIS, with code 0, keeps no theme even when no user is named.
    EXPECT_EQ(stored("SELECT GROUP_CONCAT(COALESCE(THEMA, '-') ORDER BY CODI) FROM usu"),
              "-,Azul,Azul");
    // A failure is the answer's text.
    const auto r = get("SetThema/1//" + std::string(200, 'z'));
    // 200 letters do not fit the column, and the caller gets the database's message in the body.
    EXPECT_NE(r.body.find("Data too long"), std::string::npos) << r.body;
}

}  // namespace
}  // namespace quorvi::test
