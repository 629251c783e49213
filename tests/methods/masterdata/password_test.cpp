// Passwords of branches and sellers: stored sealed, returned as the client sent them, values
// stored before encryption existed kept working, and no password written without a key.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "method_test.h"

namespace quorvi::test {
namespace {

using dataset::DataType;
using Strings = std::vector<std::string>;

// The password columns of filial. branch() fills them, and the tests expect a sealed value in
// each, so a name listed here must exist in that table.
const Strings kBranchPasswords = {"SENHACE", "SENHAAN", "SENHAAR", "NFESSENH",
                                  "POPULAR_SENHA_LOJA"};

// Gives each test empty filial and vendedor tables and a column list for filial taken from the
// live schema, so branch rows keep matching the table when columns are added to it.
class Passwords : public MethodTest {
  protected:
    void SetUp() override {
        MethodTest::SetUp();
        sql().execute("TRUNCATE TABLE filial");
        sql().execute("TRUNCATE TABLE vendedor");
        // ORDINAL_POSITION fixes the order of branch_, and branch() builds its cells by the same
        // index.
        for (const auto& row : sql()
                                   .fetch_all("SELECT COLUMN_NAME, DATA_TYPE FROM "
                                              "information_schema.COLUMNS WHERE TABLE_SCHEMA = "
                                              "DATABASE() AND TABLE_NAME = 'filial' ORDER BY "
                                              "ORDINAL_POSITION")
                                   .rows) {
            const std::string name = row[0].to_string(), type = row[1].to_string();
            // The prefix test on "date" takes in both date and datetime. Types not named here are
            // sent as AnsiString, and a size is given for varchar alone.
            branch_.push_back({name,
                               type == "int"              ? DataType::Int32
                               : type == "double"         ? DataType::Double
                               : type.starts_with("date") ? DataType::DateTime
                                                          : DataType::AnsiString,
                               type == "varchar" ? 512 : 0});
        }
    }

    // A branch row of every column: its code, name and the given value in every password.
    Strings branch(const std::string& code, const std::string& name, const std::string& password) {
        // Cells not set below stay empty strings, one for each column of the table.
        Strings row(branch_.size());
        for (std::size_t i = 0; i < branch_.size(); ++i) {
            const auto& c = branch_[i].name;
            if (c == "CODFIL") row[i] = code;
            if (c == "NMEFIL") row[i] = name;
            // The column name is added to the password, so "nova" becomes "nova-NFESSENH" in
            // NFESSENH. A value stored in or read from the wrong column then fails the comparison.
            if (std::find(kBranchPasswords.begin(), kBranchPasswords.end(), c) !=
                kBranchPasswords.end())
                row[i] = password + "-" + c;
        }
        return row;
    }

    // Filled in SetUp. GoogleTest builds a new fixture object for each test, so the list starts
    // empty every time.
    std::vector<ColumnDef> branch_;
};

// seller() fills these 14 columns by position, so the two must change together. SENHA has to stay
// last, because one test widens it through back().
const std::vector<ColumnDef> kSeller = {
    {"CODVEN", DataType::Int32},        {"VENDEDOR", DataType::AnsiString, 10},
    {"NOME", DataType::AnsiString, 40}, {"TAXAVI", DataType::Double},
    {"TAXAPR", DataType::Double},       {"TAXACC", DataType::Double},
    {"TAXACD", DataType::Double},       {"DESCMAX", DataType::Double},
    {"DESCMAX_GER", DataType::Double},  {"CODFUN", DataType::Int32},
    {"VLRARR", DataType::Double},       {"IDEMPRESA", DataType::Int32},
    {"CPF", DataType::AnsiString, 17},  {"SENHA", DataType::AnsiString, 60}};

// seller("2", "") gives code 2, VENDEDOR "02", the name, ten empty cells and an empty password.
Strings seller(const std::string& code, const std::string& password) {
    return {code, "0" + code, "Vendedor", "", "", "", "", "", "", "", "", "", "", password};
}

// Follows branch passwords through insert and update, looking at the stored text directly and at
// what the server's reads return. The space and the "ç" check that text beyond plain ASCII
// survives the round trip.
TEST_F(Passwords, BranchPasswordsAreSealedAtRestAndReturnedAsSent) {
    ASSERT_EQ(write("GetInsDelFilial", "I", branch_, {branch("1", "Matriz", "s3nh@ ç")}),
              "Registro Atualizado");
    for (const auto& c : kBranchPasswords) {
        const std::string stored = scalar_text("SELECT " + c + " FROM filial");
        // "$qv1$" is the prefix that marks a sealed value. The next check makes sure the readable
        // text isn't still there behind it.
        EXPECT_TRUE(stored.starts_with("$qv1$")) << c << ": " << stored;
        EXPECT_EQ(stored.find("s3nh@"), std::string::npos) << c;
    }
    // Sealing must touch the password columns alone, so the name is expected in the table as it
    // was sent.
    EXPECT_EQ(scalar_text("SELECT NMEFIL FROM filial"), "Matriz");

    auto all = query("GetAbreFilial/1");
    for (const auto& c : kBranchPasswords) EXPECT_EQ(column(all, c), Strings{"s3nh@ ç-" + c});
    // A second method that returns the same column has to open it too.
    EXPECT_EQ(column(query("GetAbreEmpresa/1"), "SENHAAN"), Strings{"s3nh@ ç-SENHAAN"});

    ASSERT_EQ(write("GetInsDelFilial", "A", branch_, {branch("1", "Matriz", "nova")}),
              "Registro Atualizado");
    EXPECT_EQ(column(query("GetAbreFilial/0"), "NFESSENH"), Strings{"nova-NFESSENH"});
    EXPECT_TRUE(scalar_text("SELECT NFESSENH FROM filial").starts_with("$qv1$"));
}

// Every write that seals: a password stored sealed, the stored value read back raw through
// GetGenerico and written again by "A" is kept as it is, and the reads still give the password.
TEST_F(Passwords, AStoredValueWrittenBackIsNotSealedTwice) {
    // SetUp doesn't empty these tables, and rows left in them could collide with the keys inserted
    // below.
    for (const char* t : {"usu", "telas", "telas_acesso"})
        sql().execute(std::string("DELETE FROM ") + t);
    // The telas_acesso case below refers to this row with ID_PROGRAMA 1 and ID_TELA 10.
    sql().execute("INSERT INTO telas (ID_PROGRAMA, ID, DESCRICAO) VALUES ('1', '10', 'Caixa')");
    // The columns of `table` as a client's dataset carries them, less those it never writes.
    const auto columns_of = [&](const std::string& table, const Strings& skip) {
        std::vector<ColumnDef> out;
        for (const auto& row :
             sql()
                 .fetch_all("SELECT COLUMN_NAME, DATA_TYPE FROM information_schema.COLUMNS "
                            "WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = :t ORDER BY "
                            "ORDINAL_POSITION",
                            {{"t", table}})
                 .rows) {
            const std::string name = row[0].to_string(), type = row[1].to_string();
            if (std::find(skip.begin(), skip.end(), name) != skip.end()) continue;
            const DataType t = type == "int"              ? DataType::Int32
                               : type == "double"         ? DataType::Double
                               : type.starts_with("date") ? DataType::DateTime
                                                          : DataType::WideString;
            out.push_back({name, t, t == DataType::WideString ? 512 : 0});
        }
        return out;
    };
    auto seller_columns = kSeller;
    seller_columns.back().size = 512;  // as wide as the stored column, as a raw read gives it
    // One writing method with its table. `cells` holds the key and other plain values, `where`
    // selects the written row in direct SQL and in GetGenerico, and `passwords` lists the columns
    // that must be sealed.
    struct Case {
        std::string method, table, where;
        std::vector<ColumnDef> columns;
        std::map<std::string, std::string> cells;
        Strings passwords;
        std::string read;  // a read that gives the passwords back opened
    };
    const Case cases[] = {
        {"GetInsDelUsuario",
         "usu",
         "CODI = 7",
         columns_of("usu", {"DTHR_ALTERACAO", "ATUALIZADO", "ID_NIVEL"}),
         {{"CODI", "7"}, {"USUARIO", "ANA"}},
         {"SENHA", "SENHA_MB"},
         "GetImpUsuarioTodos/"},
        {"GetInsDelVendedor",
         "vendedor",
         "CODVEN = 1",
         seller_columns,
         {{"CODVEN", "1"}, {"VENDEDOR", "01"}},
         {"SENHA"},
         "getVendedor/1////CODVEN,SENHA"},
        {"GetInsDelFilial",
         "filial",
         "CODFIL = 1",
         branch_,
         {{"CODFIL", "1"}, {"NMEFIL", "Matriz"}},
         kBranchPasswords,
         "GetAbreFilial/1"},
        {"getInsDelTelas_Acesso",
         "telas_acesso",
         "ID = 1",
         columns_of("telas_acesso", {}),
         {{"ID", "1"}, {"ID_NIVEL", "5"}, {"ID_PROGRAMA", "1"}, {"ID_TELA", "10"}},
         {"SENHA_SUP"},
         "GetTelas_Acesso/1///"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        // Builds a row in the order of c.columns. A password given for a column wins over a fixed
        // cell, and a column with neither gets an empty string. Both writes use it, so they differ
        // in their passwords alone.
        const auto row = [&](const std::map<std::string, std::string>& passwords) {
            Strings cells;
            for (const auto& col : c.columns) {
                const auto given = c.cells.find(col.name);
                const auto password = passwords.find(col.name);
                cells.push_back(password != passwords.end() ? password->second
                                : given != c.cells.end()    ? given->second
                                                            : "");
            }
            return cells;
        };
        std::map<std::string, std::string> plain;
        // Each column gets its own text, such as "s3nh@ ç SENHA_MB", so mixed-up columns are
        // noticed.
        for (const auto& p : c.passwords) plain[p] = "s3nh@ ç " + p;
        ASSERT_EQ(write(c.method, "I", c.columns, {row(plain)}), "Registro Atualizado");

        // For the first case this gives "SELECT SENHA, SENHA_MB FROM usu WHERE CODI = 7".
        std::string select = "SELECT ";
        for (const auto& p : c.passwords) select += (p == c.passwords.front() ? "" : ", ") + p;
        select += " FROM " + c.table + " WHERE " + c.where;
        std::string path = "GetGenerico/";
        // Encodes the statement for use in a URL path, so "CODI = 7" becomes "CODI%20%3D%207".
        // Space, "=" and "," are the characters handled; a `where` with others that need encoding,
        // such as quotes, would need more cases here.
        for (const char ch : select)
            path += ch == ' ' ? "%20" : ch == '=' ? "%3D" : ch == ',' ? "%2C" : std::string(1, ch);
        const auto raw = query(path);
        std::map<std::string, std::string> stored;
        for (const auto& p : c.passwords) {
            // Must be an ASSERT, since front() on an empty vector is undefined.
            ASSERT_EQ(column(raw, p).size(), 1u) << p;
            stored[p] = column(raw, p).front();
            EXPECT_TRUE(stored[p].starts_with("$qv1$")) << p << ": " << stored[p];
            EXPECT_EQ(stored[p].find("s3nh@"), std::string::npos) << p;
        }

        // Plays a client that read the row raw and saves it unchanged, sending the sealed text
        // where a password is expected.
        ASSERT_EQ(write(c.method, "A", c.columns, {row(stored)}), "Registro Atualizado");
        for (const auto& p : c.passwords) {
            // Compares the exact stored text. Checking for the prefix would not be enough, because
            // a value sealed a second time would carry it as well.
            EXPECT_EQ(scalar_text("SELECT " + p + " FROM " + c.table + " WHERE " + c.where),
                      stored[p])
                << p;
        }
        const auto opened = query(c.read);
        for (const auto& p : c.passwords) EXPECT_EQ(column(opened, p), Strings{plain[p]}) << p;
    }
}

TEST_F(Passwords, ValuesStoredBeforeEncryptionAreReturnedAsStored) {
    // Inserted straight through SQL, so the server has no chance to seal the values and they stay
    // in the table as plain text.
    sql().execute(
        "INSERT INTO filial (CODFIL, SENHAAN, SENHACE) VALUES (2, 'antiga', NULL), (3, '', '')");
    sql().execute("INSERT INTO vendedor (CODVEN, SENHA) VALUES (4, '1234')");
    auto ds = query("GetAbreFilial/0");
    EXPECT_EQ(column(ds, "SENHAAN"), (Strings{"antiga", ""}));
    EXPECT_EQ(column(ds, "SENHACE"), (Strings{"", ""}));
    // column() gives "" for null and for an empty string alike, so the null of branch 2 has to be
    // checked on the dataset value itself.
    EXPECT_TRUE(ds.row(0).original()[*ds.column_index("SENHACE")].is_null());
    EXPECT_EQ(column(query("getVendedor/////SENHA"), "SENHA"), Strings{"1234"});
}

TEST_F(Passwords, SellerPasswordsAreSealedAndReturnedByTheSellerSearch) {
    ASSERT_EQ(write("GetInsDelVendedor", "I", kSeller, {seller("1", "4321"), seller("2", "")}),
              "Registro Atualizado");
    EXPECT_TRUE(scalar_text("SELECT SENHA FROM vendedor WHERE CODVEN = 1").starts_with("$qv1$"));
    // An empty password is stored empty, not as a sealed empty text.
    EXPECT_EQ(scalar_text("SELECT SENHA FROM vendedor WHERE CODVEN = 2"), "");
    // However the caller names the column, it comes back opened.
    EXPECT_EQ(column(query("getVendedor/////*"), "SENHA"), (Strings{"4321", ""}));
    EXPECT_EQ(column(query("getVendedor/1////codven,senha"), "SENHA"), Strings{"4321"});

    // Seller 2 had no password until now, so this covers an update that seals a value for the
    // first time.
    ASSERT_EQ(write("GetInsDelVendedor", "A", kSeller, {seller("2", "abcd")}),
              "Registro Atualizado");
    EXPECT_EQ(column(query("getVendedor/2////SENHA"), "SENHA"), Strings{"abcd"});
}

TEST_F(Passwords, PasswordsNeverReachTheLogWhetherTheCallSucceedsOrFails) {
    // A distinctive text, so finding it in the log or in a reply can't be a coincidence.
    const std::string secret = "segredo-fora-do-log";
    ::testing::internal::CaptureStderr();
    // EXPECT rather than ASSERT from here on: an ASSERT would leave the test early with stderr
    // still captured.
    EXPECT_EQ(write("GetInsDelVendedor", "I", kSeller, {seller("1", secret)}),
              "Registro Atualizado");
    EXPECT_EQ(column(query("getVendedor/1////SENHA"), "SENHA"), Strings{secret});
    // Too long for the column once sealed: the database refuses it.
    const std::string refused =
        write("GetInsDelVendedor", "A", kSeller, {seller("1", secret + std::string(400, 'x'))});
    // The value has 19 + 400 = 419 characters, which would fit a 512-wide column unsealed. The
    // database's own message shows that the call failed at the write, the path where an error
    // might quote the value.
    EXPECT_NE(refused.find("Data too long"), std::string::npos) << refused;
    // The refusal sent to the client must not repeat the password either.
    EXPECT_EQ(refused.find(secret), std::string::npos);
    // Ends the capture and returns what both the successful and the refused call wrote to stderr.
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.find(secret), std::string::npos) << log;
}

TEST_F(Passwords, AValueSealedUnderAnotherKeyFailsTheCallAndSaysWhy) {
    // A cipher with a random key of its own yields a value that looks sealed but that the server's
    // key can't open. It goes in through SQL, as a write through the server would use the server's
    // key.
    const auto other = module::PasswordCipher::random();
    sql().execute("INSERT INTO vendedor (CODVEN, SENHA) VALUES (1, :s)", {{"s", other.seal("x")}});
    // Uses get instead of query, because the error status and its message are what is being
    // checked.
    auto r = get("getVendedor/////SENHA");
    EXPECT_EQ(r.status, 500u);
    EXPECT_NE(r.body.find("cannot be read with the configured password key"), std::string::npos)
        << r.body;
}

// Runs the same set-up with a default-constructed cipher, which holds no key.
class PasswordsWithoutKey : public Passwords {
  protected:
    void SetUp() override {
        // Has to come before Passwords::SetUp, so that the base set-up already finds the cipher
        // without a key.
        passwords_ = module::PasswordCipher();
        Passwords::SetUp();
    }
};

TEST_F(PasswordsWithoutKey, PasswordsAreRefusedWithTheReasonAndNothingIsWritten) {
    // Seller 1 has no password and could be stored alone, but seller 2 needs sealing. The count of
    // 0 below shows that the batch is refused as a whole, leaving no first row behind.
    const std::string answer =
        write("GetInsDelVendedor", "I", kSeller, {seller("1", ""), seller("2", "4321")});
    EXPECT_NE(answer.find("no password key is configured"), std::string::npos) << answer;
    EXPECT_EQ(scalar_text("SELECT COUNT(*) FROM vendedor"), "0");
    EXPECT_NE(write("GetInsDelFilial", "I", branch_, {branch("1", "Matriz", "x")}),
              "Registro Atualizado");
    EXPECT_EQ(scalar_text("SELECT COUNT(*) FROM filial"), "0");

    // Records without passwords are still written, and older values still read.
    EXPECT_EQ(write("GetInsDelVendedor", "I", kSeller, {seller("1", "")}), "Registro Atualizado");
    // Stored unsealed through SQL, so reading it back takes no key.
    sql().execute("INSERT INTO vendedor (CODVEN, SENHA) VALUES (2, 'antiga')");
    EXPECT_EQ(column(query("getVendedor/////SENHA"), "SENHA"), (Strings{"", "antiga"}));
}

}  // namespace
}  // namespace quorvi::test
