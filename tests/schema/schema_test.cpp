// The schema files, loaded the way the run and test scripts load them, into a database of
// their own: loading twice changes nothing, the keys that make resends safe hold, and the
// column types the wire format depends on are the declared ones.

#include <mysql.h>
#include <mysqld_error.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "shared_dir.h"
#include "test_env.h"

namespace {

using Row = std::vector<std::optional<std::string>>;

// Table, column and index names pass through here before they are compared, so the tests match
// them whatever case the catalogue or the inventory writes them in.
std::string lower(std::string s) {
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char holds for bytes above 127 where char is signed.
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// One connection of the test account; statements fail the test through exceptions.
class Db {
  public:
    // An empty name connects without a default database, which the suite needs while its own
    // database does not exist yet or is about to be dropped. conn_ is complete before the body
    // runs, so a failed connect still closes the handle as the exception leaves.
    explicit Db(const std::string& database) : conn_(mysql_init(nullptr), mysql_close) {
        const auto& env = quorvi::test::TestDbEnv::get();
        if (mysql_real_connect(conn_.get(), env.host.c_str(), env.user.c_str(),
                               env.password.c_str(), database.empty() ? nullptr : database.c_str(),
                               env.port, nullptr, 0) == nullptr) {
            // The error text belongs to the handle, so it is copied into the exception before
            // unwinding closes that handle.
            throw std::runtime_error(std::string("connect: ") + mysql_error(conn_.get()));
        }
        mysql_set_character_set(conn_.get(), "utf8mb4");
    }

    // Runs a statement; returns the server's error number (0 on success).
    unsigned try_exec(const std::string& sql) {
        if (mysql_real_query(conn_.get(), sql.data(), sql.size()) != 0) {
            return mysql_errno(conn_.get());
        }
        // A statement that returns rows must have its result taken and freed before the connection
        // accepts another one. For an INSERT or UPDATE the pointer is null and there is nothing to
        // free.
        if (MYSQL_RES* r = mysql_store_result(conn_.get())) mysql_free_result(r);
        return 0;
    }

    // Runs on try_exec and turns its error number into an exception. No other call uses the
    // connection in between, so mysql_error still describes the statement that failed.
    void exec(const std::string& sql) {
        if (try_exec(sql) != 0) {
            throw std::runtime_error(sql + ": " + mysql_error(conn_.get()));
        }
    }

    // Copies the whole result into memory, so nothing stays pending on the connection when it
    // returns. SQL NULL becomes nullopt and stays distinct from an empty text; a statement without
    // a result set gives an empty list.
    std::vector<Row> rows(const std::string& sql) {
        if (mysql_real_query(conn_.get(), sql.data(), sql.size()) != 0) {
            throw std::runtime_error(sql + ": " + mysql_error(conn_.get()));
        }
        // The result is owned from here on, so it is freed on every way out, including an
        // exception while the rows are copied.
        std::unique_ptr<MYSQL_RES, decltype(&mysql_free_result)> res(
            mysql_store_result(conn_.get()), mysql_free_result);
        std::vector<Row> out;
        if (!res) return out;
        const unsigned n = mysql_num_fields(res.get());
        while (MYSQL_ROW r = mysql_fetch_row(res.get())) {
            // The lengths belong to the row just fetched and must be read again after each fetch.
            // They let a value with a zero byte inside be copied whole.
            const unsigned long* len = mysql_fetch_lengths(res.get());
            Row row;
            for (unsigned i = 0; i < n; ++i) {
                if (r[i] == nullptr) {
                    row.emplace_back(std::nullopt);
                } else {
                    row.emplace_back(std::string(r[i], len[i]));
                }
            }
            out.push_back(std::move(row));
        }
        return out;
    }

    // Gives the first column of the first row as text. No row at all and an SQL NULL both give
    // "NULL", so a query about a missing column shows up as a failed comparison instead of a read
    // through an empty optional.
    std::string value(const std::string& sql) {
        auto r = rows(sql);
        if (r.empty() || r[0].empty() || !r[0][0]) return "NULL";
        return *r[0][0];
    }

  private:
    std::unique_ptr<MYSQL, decltype(&mysql_close)> conn_;
};

// A quoted literal for SQL and the shell; only names this file chooses go through it.
std::string lit(const std::string& s) {
    return "'" + s + "'";
}

// Loads every schema file through scripts/db.sh, exactly as the run and test scripts do.
void load_schema(const std::string& database) {
    const auto& env = quorvi::test::TestDbEnv::get();
    const std::string script = (quorvi::test::source_dir() / "scripts" / "db.sh").string();
    // The words after the quoted command become $0, $1 and $2 of the inner bash: the script to
    // source, the data directory and the database. The single quotes keep the outer shell from
    // expanding them first, and && skips the load when sourcing fails.
    const std::string cmd = "bash -c '. \"$0\" && db_load_schema \"$1\" \"$2\"' " + lit(script) +
                            " " + lit(env.data_dir) + " " + lit(database);
    // Any status but 0 counts as a failure, whether the shell could not be started or the script
    // reported an error. Throwing stops the suite's set-up before it takes a snapshot of a
    // half-loaded schema.
    if (std::system(cmd.c_str()) != 0) {
        throw std::runtime_error("loading the schema into " + database + " failed");
    }
}

// Everything the catalogue says about the database's tables, columns and indexes, as text.
std::vector<std::string> catalogue(Db& db, const std::string& database) {
    // The three catalogue views used below all name the database in TABLE_SCHEMA, so one condition
    // serves them all.
    const std::string where = " WHERE TABLE_SCHEMA = " + lit(database);
    std::vector<std::string> out;
    auto add = [&](const std::string& sql) {
        for (const Row& r : db.rows(sql)) {
            std::string line;
            // The bar after each value keeps neighbours apart: "ab" and "c" give "ab|c|", while
            // "a" and "bc" give "a|bc|". Writing NULL as "<null>" keeps a column without a default
            // distinct from one whose default is an empty text.
            for (const auto& v : r) line += (v ? *v : "<null>") + "|";
            out.push_back(line);
        }
    };
    // Two snapshots are compared element by element, so each query needs a fixed order. Row
    // estimates and the next auto-increment number are not selected, because the rows inserted
    // between the two loads may change them.
    add("SELECT TABLE_NAME, ENGINE, TABLE_COLLATION, CREATE_OPTIONS FROM "
        "information_schema.TABLES" +
        where + " ORDER BY TABLE_NAME");
    add("SELECT TABLE_NAME, ORDINAL_POSITION, COLUMN_NAME, COLUMN_TYPE, IS_NULLABLE, "
        "COLUMN_DEFAULT, EXTRA, CHARACTER_SET_NAME FROM information_schema.COLUMNS" +
        where + " ORDER BY TABLE_NAME, ORDINAL_POSITION");
    // The view holds one row for each column of an index, so SEQ_IN_INDEX is part of the line and
    // a changed column order shows as a difference.
    add("SELECT TABLE_NAME, INDEX_NAME, SEQ_IN_INDEX, COLUMN_NAME, NON_UNIQUE "
        "FROM information_schema.STATISTICS" +
        where + " ORDER BY TABLE_NAME, INDEX_NAME, SEQ_IN_INDEX");
    return out;
}

// Indexes of a table: name -> (unique, columns in index order), names in lower case.
struct Index {
    bool unique = false;
    // The order matters to the lookup test, which looks at the leading columns; the resend test
    // compares them as a set.
    std::vector<std::string> columns;
};

// The database is built once for the suite, and each test opens its own connection to it. Rows
// written by one test stay for the next, so tests that insert use keys of their own, such as
// products 7, 501 and 77 in estoque.
class SchemaTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // The process id keeps test processes that run at the same time on one machine in separate
        // databases. The drop below clears what an earlier process with the same id may have left.
        database_ = "quorvi_schema_" + std::to_string(getpid());
        Db admin("");
        admin.exec("DROP DATABASE IF EXISTS " + database_);
        admin.exec("CREATE DATABASE " + database_ + " CHARACTER SET utf8mb4");
        load_schema(database_);
        Db db(database_);
        first_load_ = catalogue(db, database_);
        // Rows that a second load must leave alone.
        db.exec("INSERT INTO venda (CODEMP, CHAVE, COD_VENDA, TOTAL) VALUES (7, 'KEEP', 1, 12.5)");
        db.exec(
            "INSERT INTO estoque (ID_PRODUTO, ID_CODFIL, ID_CODLOC, QNTPRD) VALUES (7, 7, 7, 3)");
        // This load comes after the inserts, so a script that dropped and created a table again
        // would lose the rows, even if the catalogue looked the same afterwards.
        load_schema(database_);
        second_load_ = catalogue(db, database_);
    }

    static void TearDownTestSuite() {
        Db admin("");
        admin.exec("DROP DATABASE IF EXISTS " + database_);
    }

    // Reads one row for each index column and gathers the rows by index name; the ORDER BY makes
    // push_back fill the columns in index order. A table that does not exist gives an empty map,
    // so the tests that search it report a missing key.
    std::map<std::string, Index> indexes(const std::string& table) {
        std::map<std::string, Index> out;
        for (const Row& r : db_.rows("SELECT INDEX_NAME, NON_UNIQUE, COLUMN_NAME FROM "
                                     "information_schema.STATISTICS WHERE TABLE_SCHEMA = " +
                                     lit(database_) + " AND TABLE_NAME = " + lit(table) +
                                     " ORDER BY INDEX_NAME, SEQ_IN_INDEX")) {
            // The first column of an index creates its entry and later columns find it again. The
            // unique flag is repeated on each row, so setting it each time changes nothing.
            Index& ix = out[lower(*r[0])];
            ix.unique = *r[1] == "0";
            ix.columns.push_back(lower(*r[2]));
        }
        return out;
    }

    // These are static because the suite's set-up runs once, while a new fixture object is made
    // for each test.
    static std::string database_;
    static std::vector<std::string> first_load_;
    static std::vector<std::string> second_load_;
    // Reads database_ at construction, which works because the suite's set-up has named and
    // created the database before the first fixture object exists.
    Db db_{database_};
};

std::string SchemaTest::database_;
std::vector<std::string> SchemaTest::first_load_;
std::vector<std::string> SchemaTest::second_load_;

TEST_F(SchemaTest, SecondLoadChangesNoTableAndNoRow) {
    // Without this, a load that created nothing would pass, since two empty snapshots are equal.
    ASSERT_FALSE(first_load_.empty());
    EXPECT_EQ(first_load_, second_load_);
    EXPECT_EQ(db_.value("SELECT TOTAL FROM venda WHERE CHAVE = 'KEEP'"), "12.5");
    EXPECT_EQ(db_.value("SELECT QNTPRD FROM estoque WHERE ID_PRODUTO = 7 AND ID_CODFIL = 7"), "3");
}

// Each query counts the offenders and expects none, so a failure gives their number but not their
// names.
TEST_F(SchemaTest, EveryTableIsInnoDbUtf8mb4WithoutForeignKeys) {
    const std::string where = " WHERE TABLE_SCHEMA = " + lit(database_);
    EXPECT_EQ(db_.value("SELECT COUNT(*) FROM information_schema.TABLES" + where +
                        " AND (ENGINE <> 'InnoDB' OR TABLE_COLLATION NOT LIKE 'utf8mb4%')"),
              "0");
    // The table's collation is only a default for its columns, and a column can declare another
    // character set, so the columns are checked as well. Those that hold no text have NULL here.
    EXPECT_EQ(db_.value("SELECT COUNT(*) FROM information_schema.COLUMNS" + where +
                        " AND CHARACTER_SET_NAME IS NOT NULL AND CHARACTER_SET_NAME <> 'utf8mb4'"),
              "0");
    // This view names the database in CONSTRAINT_SCHEMA, so the shared condition cannot be used.
    EXPECT_EQ(db_.value("SELECT COUNT(*) FROM information_schema.REFERENTIAL_CONSTRAINTS "
                        "WHERE CONSTRAINT_SCHEMA = " +
                        lit(database_)),
              "0");
    // Table names are lower case, whatever the server's lower_case_table_names.
    EXPECT_EQ(db_.value("SELECT COUNT(*) FROM information_schema.TABLES" + where +
                        " AND BINARY TABLE_NAME <> LOWER(TABLE_NAME)"),
              "0");
}

// The inventory's checklist of tables and columns.
TEST_F(SchemaTest, HoldsEveryTableAndColumnOfTheInventory) {
    QUORVI_SHARED_DIR(dir, "inventory", nullptr);
    const auto path = dir / "tables.json";
    std::ifstream in(path);
    ASSERT_TRUE(in) << "cannot read " << path.string();
    const auto inventory = nlohmann::json::parse(in);
    std::map<std::string, std::set<std::string>> have;
    for (const Row& r : db_.rows("SELECT TABLE_NAME, COLUMN_NAME FROM information_schema.COLUMNS "
                                 "WHERE TABLE_SCHEMA = " +
                                 lit(database_))) {
        // Both names are folded to lower case, as the inventory's are below, so a difference in
        // case alone is not reported.
        have[lower(*r[0])].insert(lower(*r[1]));
    }
    size_t checked = 0;
    for (const auto& table : inventory) {
        const std::string name = lower(table.at("name").get<std::string>());
        auto it = have.find(name);
        if (it == have.end()) {
            // Records the failure without ending the test, so one run lists all missing tables.
            // The continue is needed because there is no column set to look in.
            ADD_FAILURE() << "missing table " << name;
            continue;
        }
        for (const auto& col : table.at("columns")) {
            const std::string column = lower(col.at("name").get<std::string>());
            EXPECT_TRUE(it->second.count(column)) << "missing column " << name << "." << column;
            ++checked;
        }
    }
    // Guards against an inventory that parses but is nearly empty, which would otherwise pass
    // without checking anything. Columns of missing tables are not counted.
    EXPECT_GT(checked, 2000u);
}

// The keys that keep a resent or concurrently recorded row from being stored twice.
TEST_F(SchemaTest, ResendKeysAreUnique) {
    // The identities are sets because the order of columns in a unique key does not change which
    // rows it refuses.
    const struct {
        const char* table;
        std::set<std::string> columns;
    } cases[] = {
        {"venda", {"codemp", "chave", "cod_venda"}},
        {"vendasprod", {"chave", "cod_venda", "seqitem"}},
        {"vendasparc", {"chave", "cod_venda", "seqparc"}},
        {"estoque", {"id_produto", "id_codfil", "id_codloc"}},
        {"controlados", {"codfil", "codloc", "codprd", "loteme"}},
    };
    for (const auto& c : cases) {
        bool found = false;
        for (const auto& [name, ix] : indexes(c.table)) {
            // The key must cover exactly these columns. A unique key with quantidade added would
            // accept a resent item with another quantity, and one without seqitem would refuse the
            // second item of a sale.
            if (ix.unique &&
                std::set<std::string>(ix.columns.begin(), ix.columns.end()) == c.columns) {
                found = true;
            }
        }
        EXPECT_TRUE(found) << c.table << " has no unique key on its resend identity";
    }
}

TEST_F(SchemaTest, ResendKeysRefuseASecondCopyButNotRowsWithoutTerminalKey) {
    const struct {
        const char* table;
        const char* columns;
        const char* row;        // the first copy
        const char* same_key;   // other values, same identity: refused
        const char* other_key;  // differs in one part of the identity: stored
        const char* no_key;     // written by fiscal printers and bar orders: stored every time
    } cases[] = {
        {"venda", "CODEMP, CHAVE, COD_VENDA, TOTAL", "1, 'T1', 9000000001, 10",
         "1, 'T1', 9000000001, 99", "2, 'T1', 9000000001, 10", "1, NULL, 9000000001, 10"},
        {"vendasprod", "CHAVE, COD_VENDA, SEQITEM, QUANTIDADE", "'T1', 9000000001, 1, 2",
         "'T1', 9000000001, 1, 5", "'T1', 9000000001, 2, 2", "NULL, 9000000001, 1, 2"},
        {"vendasparc", "CHAVE, COD_VENDA, SEQPARC, VLRPARC", "'T1', 9000000001, 1, 10",
         "'T1', 9000000001, 1, 20", "'T2', 9000000001, 1, 10", "NULL, 9000000001, 1, 10"},
        {"estoque", "ID_PRODUTO, ID_CODFIL, ID_CODLOC, QNTPRD", "501, 1, 1, 5", "501, 1, 1, 6",
         "501, 1, 2, 5", nullptr},
        {"controlados", "CODFIL, CODLOC, CODPRD, LOTEME, SALDOP", "1, 1, 501, 'L1', 5",
         "1, 1, 501, 'L1', 6", "1, 1, 501, 'L2', 5", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        const std::string insert =
            std::string("INSERT INTO ") + c.table + " (" + c.columns + ") VALUES (";
        // The sale number 9000000001 is above the 32-bit limit of 4294967295, so the sale rows
        // also go through the full width of the column.
        EXPECT_EQ(db_.try_exec(insert + c.row + ")"), 0u);
        // Asks for the duplicate-key error itself, so a statement refused for another reason, such
        // as a misspelt column, does not pass as a refusal by the key.
        EXPECT_EQ(db_.try_exec(insert + c.same_key + ")"), static_cast<unsigned>(ER_DUP_ENTRY));
        // Fails if the key covers too few columns and so refuses a row that is not a copy.
        EXPECT_EQ(db_.try_exec(insert + c.other_key + ")"), 0u);
        // A unique index does not treat two NULLs as equal, so the same row without a terminal key
        // must go in twice; the second insert is the one that proves it. The two stock tables have
        // no such case and skip this.
        if (c.no_key) {
            EXPECT_EQ(db_.try_exec(insert + c.no_key + ")"), 0u);
            EXPECT_EQ(db_.try_exec(insert + c.no_key + ")"), 0u);
        }
    }
}

// Result columns take their wire type from the column metadata, so these must stay as declared.
TEST_F(SchemaTest, ColumnTypesThatTheWireDependsOn) {
    const struct {
        const char* table;
        const char* column;
        const char* type;
    } cases[] = {
        // 64-bit sale numbers wherever a sale number is stored
        {"venda", "COD_VENDA", "bigint"},
        {"vendasprod", "COD_VENDA", "bigint"},
        {"vendasparc", "COD_VENDA", "bigint"},
        {"receber", "COD_VENDA", "bigint"},
        {"receber", "NUMDOC", "bigint"},
        {"receberdetal", "CODVENDA", "bigint"},
        {"cheque", "COD_VENDA", "bigint"},
        {"movtoprd", "NPEDIDO", "bigint"},
        // fixed-point columns travel as BCD, floating ones as Double
        {"vendasprod", "VLRTOTLIQ", "decimal(16,3)"},
        {"vendasprod", "QUANTIDADE", "decimal(15,4)"},
        {"vendasprod", "ISSQN", "decimal(18,6)"},
        {"venda", "DSCCAR", "decimal(8,3)"},
        {"receber", "VRPREV", "decimal(16,3)"},
        {"receber", "QTDIAATRA", "decimal(16,3)"},
        {"supsang", "VALOR", "decimal(15,4)"},
        {"contdata", "VALOR_PT", "decimal(16,3)"},
        {"venda", "TOTAL", "double"},
        {"estoque", "QNTPRD", "double"},
        // date versus date-time versus time
        {"venda", "DATA", "date"},
        {"venda", "DATA_SINCRONIZACAO", "datetime"},
        {"vendasprod", "DATA_SINCRONIZACAO", "date"},
        {"estoque", "ULTENT", "date"},
        {"estoque", "DTHRENT", "datetime"},
        {"estoque", "DTHR_ALTERACAO", "datetime"},
        {"venda", "HORA", "time"},
        {"logpac", "HORALOG", "time"},
        {"vendasparc", "HORA", "varchar(8)"},
        // texts keep their declared widths
        {"produto", "DESCRICAO", "varchar(55)"},
        {"cliente", "NOME", "varchar(40)"},
        {"receber", "CODTIPO", "varchar(10)"},
        {"venda", "XML_NFCE", "mediumtext"},
        {"contdata", "COR", "mediumblob"},
        // keys the database numbers travel as AutoInc, keys the client chooses as Integer
        {"venda", "ID", "int auto_increment"},
        {"cliente", "CODICLI", "int auto_increment"},
        {"receber", "CONTROLE", "int auto_increment"},
        {"entrada", "CODENTRADA", "int auto_increment"},
        {"produto", "ID", "int auto_increment"},
        {"produto", "CODI", "int"},
        {"filial", "CODFIL", "int"},
        {"prazo", "CODI", "int"},
        {"usu", "CODI", "int"},
        {"funcionarios", "CODIGO", "int"},
    };
    for (const auto& c : cases) {
        // Builds the type text from its parts: decimal gets precision and scale, varchar its
        // length, and a numbered key a suffix, so VLRTOTLIQ reads "decimal(16,3)" and venda.ID
        // "int auto_increment". DATA_TYPE carries no display width, so an int reads the same on
        // servers that report int(11) and on those that report int. A missing column gives "NULL"
        // and fails the comparison.
        const std::string type = db_.value(
            "SELECT CONCAT(DATA_TYPE, CASE WHEN DATA_TYPE = 'decimal' THEN CONCAT('(', "
            "NUMERIC_PRECISION, ',', NUMERIC_SCALE, ')') WHEN DATA_TYPE = 'varchar' THEN "
            "CONCAT('(', CHARACTER_MAXIMUM_LENGTH, ')') ELSE '' END, IF(EXTRA LIKE "
            "'%auto_increment%', ' auto_increment', '')) FROM information_schema.COLUMNS WHERE "
            "TABLE_SCHEMA = " +
            lit(database_) + " AND TABLE_NAME = " + lit(c.table) +
            " AND COLUMN_NAME = " + lit(c.column));
        EXPECT_EQ(type, c.type) << c.table << "." << c.column;
    }
}

TEST_F(SchemaTest, PasswordColumnsHoldTheirEncryptedForm) {
    const struct {
        const char* table;
        const char* column;
    } cases[] = {
        {"filial", "SENHACE"},
        {"filial", "SENHAAN"},
        {"filial", "SENHAAR"},
        {"filial", "NFESSENH"},
        {"filial", "POPULAR_SENHA_LOJA"},
        {"usu", "SENHA"},
        {"usu", "SENHA_MB"},
        {"telas_acesso", "SENHA_SUP"},
    };
    for (const auto& c : cases) {
        const std::string width = db_.value(
            "SELECT CHARACTER_MAXIMUM_LENGTH FROM information_schema.COLUMNS WHERE TABLE_SCHEMA "
            "= " +
            lit(database_) + " AND TABLE_NAME = " + lit(c.table) +
            " AND COLUMN_NAME = " + lit(c.column));
        // A missing column gives the text "NULL", which atoi turns into 0, so it fails here too.
        EXPECT_GE(std::atoi(width.c_str()), 512) << c.table << "." << c.column;
    }
    // An encrypted password (nonce, tag and a long password, in Base64) is stored whole.
    const std::string secret(400, 'A');
    // A server in strict mode refuses a text that is too long and exec throws; otherwise the text
    // is cut, and the length read back shows it. The letters take one byte each, so LENGTH gives
    // 400 for 400 characters.
    db_.exec("INSERT INTO usu (CODI, USUARIO, SENHA) VALUES (901, 'cipher', '" + secret + "')");
    EXPECT_EQ(db_.value("SELECT LENGTH(SENHA) FROM usu WHERE CODI = 901"), "400");
}

// Every recording call and every feed finds its rows through an index: the lookup's equality
// columns lead some index, followed by the range column when there is one.
TEST_F(SchemaTest, LookupsOfRecordingAndFeedsHaveAnIndex) {
    // The equality columns are a set because a lookup that fixes all of them can use an index that
    // leads with them in any order. The range column has to come directly after them.
    const struct {
        const char* table;
        std::set<std::string> equal;
        const char* range;
    } cases[] = {
        {"venda", {"codemp", "chave", "cod_venda"}, nullptr},  // header already stored?
        {"venda", {"chave", "cod_venda"}, nullptr},            // VerificaGravacaoVenda
        {"venda", {"codemp", "cod_venda"}, nullptr},           // cancellation
        {"vendasprod", {"chave", "cod_venda", "seqitem"}, nullptr},
        {"vendasprod", {"cod_venda"}, nullptr},  // items of a cancelled sale
        {"vendasparc", {"chave", "cod_venda", "seqparc"}, nullptr},
        {"vendasparc", {"cod_venda"}, nullptr},
        {"prazo", {"sigla"}, nullptr},                 // form of each payment
        {"receber", {"cod_venda", "chave"}, nullptr},  // receivable of a payment
        {"receber", {"cod_venda"}, nullptr},
        {"receberdetal", {"codvenda"}, nullptr},
        {"cheque", {"cod_venda"}, nullptr},
        {"cliente", {"codicli"}, nullptr},  // placeholder customer
        {"estoque", {"id_produto", "id_codfil", "id_codloc"}, nullptr},
        {"controlados", {"codprd", "codfil", "codloc", "loteme"}, nullptr},
        {"estoque", {"id_codfil"}, "dthr_alteracao"},  // feeds
        {"estoque", {"id_codfil", "atualizado"}, nullptr},
        {"controlados", {"codfil"}, "dthr_alteracao"},
        {"controlados", {"codfil", "atualizado"}, nullptr},
        {"cliente", {}, "dthr_alteracao"},
        {"cliente", {"atualizado"}, nullptr},
        {"produto", {}, "dthr_alteracao"},
        {"produto", {"atualizado"}, nullptr},
        {"kvtppv", {"id_filial"}, "dthr_alteracao"},
        {"kvtppc", {"id_filial"}, "dthr_alteracao"},
        {"receber", {}, "dthr_alteracao"},
        {"usu", {}, "dthr_alteracao"},
        {"vendedor", {}, "dthr_alteracao"},
        {"prescritor", {}, "dthr_alteracao"},
        {"convenios", {}, "dthr_alteracao"},
        {"cartao", {}, "dthr_alteracao"},
        {"grupo", {}, "dthr_alteracao"},
    };
    for (const auto& c : cases) {
        bool served = false;
        for (const auto& [name, ix] : indexes(c.table)) {
            const size_t k = c.equal.size();
            // Skips an index too short for the lookup, which also keeps the iterator and the
            // subscript below within its columns.
            if (ix.columns.size() < k + (c.range ? 1 : 0)) continue;
            const std::set<std::string> lead(ix.columns.begin(),
                                             ix.columns.begin() + static_cast<std::ptrdiff_t>(k));
            // For estoque with id_codfil and a range on dthr_alteracao, k is 1: an index on
            // (id_codfil, dthr_alteracao) serves, the reverse order does not. With no equality
            // column k is 0, the lead is empty, and the index must begin with the range column
            // itself.
            if (lead == c.equal && (!c.range || ix.columns[k] == c.range)) served = true;
        }
        EXPECT_TRUE(served) << c.table << " has no index for this lookup"
                            << (c.range ? std::string(" (range on ") + c.range + ")" : "");
    }
}

// Columns that the server changes relatively, or adds up, start at 0 instead of NULL, and the
// feeds' change columns follow the rows whoever writes them.
TEST_F(SchemaTest, DefaultsKeepRelativeUpdatesAndFeedsWorking) {
    // A transfer creates a balance with its quantity alone; a later posting adds to the month.
    db_.exec("INSERT INTO estoque (ID_PRODUTO, ID_CODFIL, ID_CODLOC, QNTPRD) VALUES (77, 1, 1, 3)");
    // NULL + 3 is NULL in SQL, so without a default of 0 these sums would stay NULL however often
    // they were posted.
    db_.exec("UPDATE estoque SET ENTMES = ENTMES + 3, FSCSLD = FSCSLD + 3 WHERE ID_PRODUTO = 77");
    // The row was inserted with a quantity of 3 alone, so the values are 0 + 3, 0 + 3, 3 - 0 and
    // the default 'S'. CONCAT gives NULL if one part is NULL, so a single missing default fails
    // the whole comparison.
    EXPECT_EQ(db_.value("SELECT CONCAT(ENTMES, '/', FSCSLD, '/', QNTPRD - RESERVA, '/', "
                        "ATUALIZADO) FROM estoque WHERE ID_PRODUTO = 77"),
              "3/3/3/S");

    // The change stamp moves with every change of the row.
    db_.exec("UPDATE estoque SET DTHR_ALTERACAO = '2000-01-01 00:00:00' WHERE ID_PRODUTO = 77");
    // The stamp was first set far back, so the comparison does not depend on the insert and this
    // update falling in different seconds.
    db_.exec("UPDATE estoque SET QNTPRD = QNTPRD - 1 WHERE ID_PRODUTO = 77");
    EXPECT_EQ(db_.value("SELECT DTHR_ALTERACAO > '2000-01-02' FROM estoque WHERE ID_PRODUTO = 77"),
              "1");
    // Names only the customer's name, so the stamp and the flag read below can come only from what
    // the table itself supplies.
    db_.exec("INSERT INTO cliente (NOME) VALUES ('stamp')");
    EXPECT_EQ(db_.value("SELECT DTHR_ALTERACAO IS NOT NULL AND ATUALIZADO = 'S' FROM cliente "
                        "WHERE NOME = 'stamp'"),
              "1");

    // A new entry is open; a payable inserted without payments can be paid.
    db_.exec("INSERT INTO entrada (NUMDOC) VALUES (123)");
    EXPECT_EQ(db_.value("SELECT FLGENC FROM entrada WHERE NUMDOC = 123"), "N");
    db_.exec("INSERT INTO pagar (NUMDOC, VRPREV, SALDO) VALUES (321, 100, 100)");
    db_.exec(
        "UPDATE pagar SET VRPAGO = VRPAGO + 40, VLRRECEBIDO = VLRRECEBIDO + 40 "
        "WHERE NUMDOC = 321");
    // Both columns were left out of the insert, so 0 + 40 must give 40; a NULL default would make
    // the result "NULL".
    EXPECT_EQ(db_.value("SELECT CONCAT(VRPAGO, '/', VLRRECEBIDO) FROM pagar WHERE NUMDOC = 321"),
              "40/40");

    // Sale items stored without returned quantity or discounts still count in the sums.
    db_.exec(
        "INSERT INTO vendasprod (COD_VENDA, SEQITEM, CODI, QUANTIDADE, VLRTOTAL) "
        "VALUES (990001, 1, 55, 2, 10)");
    // The returned quantity and the three deductions were not given, so the sums are 2 - 0 and 10
    // - 0 - 0 - 0. One NULL among them would make the whole item disappear from a total. The four
    // decimals come from the fixed-point columns.
    EXPECT_EQ(db_.value("SELECT CONCAT(QUANTIDADE - QTDDEV, '/', VLRTOTAL - VLRDESC - vpDESCCRT - "
                        "vpVLRARRED) FROM vendasprod WHERE COD_VENDA = 990001"),
              "2.0000/10.0000");
}

}  // namespace
