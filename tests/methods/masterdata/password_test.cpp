// Passwords of branches and sellers: stored sealed, returned as the client sent them, values
// stored before encryption existed kept working, and no password written without a key.
#include <gtest/gtest.h>

#include <algorithm>

#include "masterdata_calls.h"

namespace quorvi::test {
namespace {

using dataset::DataType;
using Strings = std::vector<std::string>;

// branch() fills these columns and the tests loop over them, so a name that filial lacks would get
// no value and then fail when it is selected.
const Strings kBranchPasswords = {"SENHACE", "SENHAAN", "SENHAAR", "NFESSENH",
                                  "POPULAR_SENHA_LOJA"};

// Starts each test with filial and vendedor empty. SetUp reads the columns of filial from the
// schema into branch_, and branch() builds its rows in that same order, so a write covers the
// whole table without a list kept by hand.
class Passwords : public MasterData {
  protected:
    void SetUp() override {
        MasterData::SetUp();
        // Several checks select from filial without a WHERE clause, so a row left by another test
        // would change what they read.
        sql().execute("TRUNCATE TABLE filial");
        sql().execute("TRUNCATE TABLE vendedor");
        for (const auto& row : sql()
                                   .fetch_all("SELECT COLUMN_NAME, DATA_TYPE FROM "
                                              "information_schema.COLUMNS WHERE TABLE_SCHEMA = "
                                              "DATABASE() AND TABLE_NAME = 'filial' ORDER BY "
                                              "ORDINAL_POSITION")
                                   .rows) {
            const std::string name = row[0].to_string(), type = row[1].to_string();
            // The "date" prefix covers both date and datetime. Each varchar is declared with size
            // 512, whatever length the table gives it.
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
        Strings row(branch_.size());
        for (std::size_t i = 0; i < branch_.size(); ++i) {
            const auto& c = branch_[i].name;
            if (c == "CODFIL") row[i] = code;
            if (c == "NMEFIL") row[i] = name;
            // The column name is appended so that each password differs: "nova" becomes
            // "nova-NFESSENH" in NFESSENH, and a value stored or returned under the wrong column
            // is noticed. Columns matched by none of these tests stay empty strings.
            if (std::find(kBranchPasswords.begin(), kBranchPasswords.end(), c) !=
                kBranchPasswords.end())
                row[i] = password + "-" + c;
        }
        return row;
    }

    std::vector<ColumnDef> branch_;
};

// seller() fills these fourteen columns by position, so a change of order or number here must be
// made there too.
const std::vector<ColumnDef> kSeller = {
    {"CODVEN", DataType::Int32},        {"VENDEDOR", DataType::AnsiString, 10},
    {"NOME", DataType::AnsiString, 40}, {"TAXAVI", DataType::Double},
    {"TAXAPR", DataType::Double},       {"TAXACC", DataType::Double},
    {"TAXACD", DataType::Double},       {"DESCMAX", DataType::Double},
    {"DESCMAX_GER", DataType::Double},  {"CODFUN", DataType::Int32},
    {"VLRARR", DataType::Double},       {"IDEMPRESA", DataType::Int32},
    {"CPF", DataType::AnsiString, 17},  {"SENHA", DataType::AnsiString, 60}};

// seller("1", "4321") gives CODVEN 1, VENDEDOR 01, NOME Vendedor, ten empty cells and SENHA 4321.
Strings seller(const std::string& code, const std::string& password) {
    return {code, "0" + code, "Vendedor", "", "", "", "", "", "", "", "", "", "", password};
}

TEST_F(Passwords, BranchPasswordsAreSealedAtRestAndReturnedAsSent) {
    // The password holds a symbol, a space and a non-ASCII letter, so the round trip also covers
    // the text encoding.
    ASSERT_EQ(write("GetInsDelFilial", "I", branch_, {branch("1", "Matriz", "s3nh@ ç")}),
              "Registro Atualizado");
    for (const auto& c : kBranchPasswords) {
        const std::string stored = scalar_text("SELECT " + c + " FROM filial");
        // The prefix marks a sealed value; the search for the clear text then shows that the
        // password was not merely prefixed.
        EXPECT_TRUE(stored.starts_with("$qv1$")) << c << ": " << stored;
        EXPECT_EQ(stored.find("s3nh@"), std::string::npos) << c;
    }
    // A column that is no password stays readable in the table.
    EXPECT_EQ(scalar_text("SELECT NMEFIL FROM filial"), "Matriz");

    auto all = query("GetAbreFilial/1");
    for (const auto& c : kBranchPasswords) EXPECT_EQ(column(all, c), Strings{"s3nh@ ç-" + c});
    EXPECT_EQ(column(query("GetAbreEmpresa/1"), "SENHAAN"), Strings{"s3nh@ ç-SENHAAN"});

    // An update must seal as an insert does, so both the returned and the stored value are checked
    // again.
    ASSERT_EQ(write("GetInsDelFilial", "A", branch_, {branch("1", "Matriz", "nova")}),
              "Registro Atualizado");
    EXPECT_EQ(column(query("GetAbreFilial/0"), "NFESSENH"), Strings{"nova-NFESSENH"});
    EXPECT_TRUE(scalar_text("SELECT NFESSENH FROM filial").starts_with("$qv1$"));
}

TEST_F(Passwords, ValuesStoredBeforeEncryptionAreReturnedAsStored) {
    // Inserting by SQL bypasses the server, so these values are stored in the clear, without the
    // prefix of a sealed one.
    sql().execute(
        "INSERT INTO filial (CODFIL, SENHAAN, SENHACE) VALUES (2, 'antiga', NULL), (3, '', '')");
    sql().execute("INSERT INTO vendedor (CODVEN, SENHA) VALUES (4, '1234')");
    auto ds = query("GetAbreFilial/0");
    EXPECT_EQ(column(ds, "SENHAAN"), (Strings{"antiga", ""}));
    EXPECT_EQ(column(ds, "SENHACE"), (Strings{"", ""}));
    // column() gives "" for null and for empty text alike, so only the cell itself shows that the
    // null of branch 2 was kept.
    EXPECT_TRUE(ds.row(0).original()[*ds.column_index("SENHACE")].is_null());
    // The empty path segments are arguments left blank; the last one lists the wanted columns.
    EXPECT_EQ(column(query("getVendedor/////SENHA"), "SENHA"), Strings{"1234"});
}

TEST_F(Passwords, SellerPasswordsAreSealedAndReturnedByTheSellerSearch) {
    ASSERT_EQ(write("GetInsDelVendedor", "I", kSeller, {seller("1", "4321"), seller("2", "")}),
              "Registro Atualizado");
    EXPECT_TRUE(scalar_text("SELECT SENHA FROM vendedor WHERE CODVEN = 1").starts_with("$qv1$"));
    // An empty password is stored empty, not sealed.
    EXPECT_EQ(scalar_text("SELECT SENHA FROM vendedor WHERE CODVEN = 2"), "");
    // However the caller names the column, it comes back opened.
    EXPECT_EQ(column(query("getVendedor/////*"), "SENHA"), (Strings{"4321", ""}));
    EXPECT_EQ(column(query("getVendedor/1////codven,senha"), "SENHA"), Strings{"4321"});

    // Seller 2 had no password until now, so this covers an update that sets the first one.
    ASSERT_EQ(write("GetInsDelVendedor", "A", kSeller, {seller("2", "abcd")}),
              "Registro Atualizado");
    EXPECT_EQ(column(query("getVendedor/2////SENHA"), "SENHA"), Strings{"abcd"});
}

TEST_F(Passwords, PasswordsNeverReachTheLogWhetherTheCallSucceedsOrFails) {
    // A distinctive text, so that finding it in an answer or in the log can only mean the password
    // itself.
    const std::string secret = "segredo-fora-do-log";
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(write("GetInsDelVendedor", "I", kSeller, {seller("1", secret)}),
              "Registro Atualizado");
    EXPECT_EQ(column(query("getVendedor/1////SENHA"), "SENHA"), Strings{secret});
    // Too long for the column once sealed: the database refuses it.
    const std::string refused =
        write("GetInsDelVendedor", "A", kSeller, {seller("1", secret + std::string(400, 'x'))});
    // write expects status 200 here as well, so the refusal arrives as text in the answer and not
    // as an HTTP error.
    EXPECT_NE(refused.find("Data too long"), std::string::npos) << refused;
    EXPECT_EQ(refused.find(secret), std::string::npos);
    // The capture ends only here, so it spans the accepted insert, the query and the refused
    // update.
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.find(secret), std::string::npos) << log;
}

TEST_F(Passwords, AValueSealedUnderAnotherKeyFailsTheCallAndSaysWhy) {
    const auto other = module::PasswordCipher::random();
    // Sealed with a different random key and inserted by SQL, the value has the right form but
    // cannot be opened by the server's cipher.
    sql().execute("INSERT INTO vendedor (CODVEN, SENHA) VALUES (1, :s)", {{"s", other.seal("x")}});
    // Uses get because query would fail the test on any status but 200.
    auto r = get("getVendedor/////SENHA");
    EXPECT_EQ(r.status, 500u);
    EXPECT_NE(r.body.find("cannot be read with the configured password key"), std::string::npos)
        << r.body;
}

// Runs the same setup with a default-constructed cipher, which holds no key.
class PasswordsWithoutKey : public Passwords {
  protected:
    void SetUp() override {
        // Must come before the base SetUp, so that what the base sets up finds the cipher without
        // a key.
        passwords_ = module::PasswordCipher();
        Passwords::SetUp();
    }
};

TEST_F(PasswordsWithoutKey, PasswordsAreRefusedWithTheReasonAndNothingIsWritten) {
    // The first seller has no password and would be accepted alone, as shown further down. The
    // count of 0 afterwards therefore proves that one refused row keeps the whole batch out.
    const std::string answer =
        write("GetInsDelVendedor", "I", kSeller, {seller("1", ""), seller("2", "4321")});
    EXPECT_NE(answer.find("no password key is configured"), std::string::npos) << answer;
    EXPECT_EQ(scalar_text("SELECT COUNT(*) FROM vendedor"), "0");
    EXPECT_NE(write("GetInsDelFilial", "I", branch_, {branch("1", "Matriz", "x")}),
              "Registro Atualizado");
    EXPECT_EQ(scalar_text("SELECT COUNT(*) FROM filial"), "0");

    // Records without passwords are still written, and older values still read.
    EXPECT_EQ(write("GetInsDelVendedor", "I", kSeller, {seller("1", "")}), "Registro Atualizado");
    sql().execute("INSERT INTO vendedor (CODVEN, SENHA) VALUES (2, 'antiga')");
    EXPECT_EQ(column(query("getVendedor/////SENHA"), "SENHA"), (Strings{"", "antiga"}));
}

}  // namespace
}  // namespace quorvi::test
