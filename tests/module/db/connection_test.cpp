/*
 * Exercises a Connection against a running server: binding and reading values, describing columns,
 * reporting errors, reusing statements, streaming rows, transactions and lost connections. Tests
 * typically set up rows with execute and read them back through query, scalar or fetch_all. Those
 * on the shared fixture keep their tables temporary, so the tables go away with the session; tests
 * that need special settings or a connection to lose open their own. A Cursor occupies its
 * connection until its rows run out or it is destroyed, which fixes the order of calls in the
 * streaming tests.
 */
#include "module/db/connection.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "db_test_support.h"

namespace quorvi::db {
namespace {

using test::settings;

// GoogleTest builds a new fixture object for each test, so no temporary table, open transaction or
// cached statement carries over from one test to the next.
class ConnectionTest : public ::testing::Test {
  protected:
    Connection conn{settings()};
};

// Every value kind goes in as a parameter and comes back as the same kind and value.
TEST_F(ConnectionTest, RoundTripsEveryValueKind) {
    conn.execute(R"(CREATE TEMPORARY TABLE rt (
        id INT PRIMARY KEY, i INT, b BIGINT, ub BIGINT UNSIGNED, d DOUBLE, dec4 DECIMAL(15,4),
        txt VARCHAR(40), latin VARCHAR(40) CHARACTER SET latin1, memo MEDIUMTEXT,
        bin VARBINARY(20), blb LONGBLOB, dt DATE, dtt DATETIME(6), tm TIME, flag TINYINT(1),
        bits BIT(12)))");

    // 300000 bytes exceed the 65535 that TEXT and BLOB can hold, hence the MEDIUMTEXT and LONGBLOB
    // columns.
    const std::string big(300000, 'x');
    // The explicit length is needed because the data begins with a NUL byte, at which construction
    // from a plain literal would stop.
    const std::string binary("\0\x01\xff\x80z", 5);
    const DateTime stamp{{2024, 2, 29}, 23, 59, 58, 123456};
    conn.execute(
        "INSERT INTO rt VALUES (:id, :i, :b, :ub, :d, :dec4, :txt, :latin, :memo, :bin, :blb, "
        ":dt, :dtt, :tm, :flag, b'101001011010')",
        {{"id", 1},
         {"i", -2147483647 - 1},
         {"b", std::int64_t{9007199254740993}},
         {"ub", Decimal{"18446744073709551615"}},
         {"d", 0.1},
         {"dec4", Decimal{"-12345678901.2345"}},
         {"txt", "ação € 😀"},
         {"latin", "ação €"},
         {"memo", big},
         {"bin", Bytes{binary}},
         {"blb", Bytes{big}},
         {"dt", Date{2024, 2, 29}},
         {"dtt", stamp},
         {"tm", Time{true, 100, 2, 3, 0}},
         {"flag", true}});
    conn.execute("INSERT INTO rt (id) VALUES (:id)", {{"id", 2}});

    Cursor cursor = conn.query("SELECT * FROM rt ORDER BY id");
    ASSERT_TRUE(cursor.next());
    const Row& row = cursor.row();
    // An unsigned BIGINT of 18446744073709551615 is beyond the signed 64-bit range, so it is
    // expected as a Decimal. 9007199254740993 is 2^53 + 1, which a double cannot represent, so a
    // detour through floating point would show. The flag goes in as true but comes back as the
    // integer 1, because TINYINT(1) is an integer column. The bits 1010 0101 1010 read as 0xA5A.
    const std::vector<Value> expected = {Value(1),
                                         Value(-2147483647 - 1),
                                         Value(std::int64_t{9007199254740993}),
                                         Value(Decimal{"18446744073709551615"}),
                                         Value(0.1),
                                         Value(Decimal{"-12345678901.2345"}),
                                         Value("ação € 😀"),
                                         Value("ação €"),
                                         Value(big),
                                         Value(Bytes{binary}),
                                         Value(Bytes{big}),
                                         Value(Date{2024, 2, 29}),
                                         Value(stamp),
                                         Value(Time{true, 100, 2, 3, 0}),
                                         Value(1),
                                         Value(0xA5A)};
    ASSERT_EQ(row.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(row.value(i), expected[i])
            << cursor.columns()[i].name << " read as " << row.value(i).to_string();
    }
    EXPECT_EQ(row.chars(6), "ação € 😀");

    ASSERT_TRUE(cursor.next());
    EXPECT_FALSE(cursor.row().is_null(0));
    // Starts at 1 because only the id was given for the second row. The values are fetched through
    // cursor.row() again after the move; `row` serves just for the column count.
    for (std::size_t i = 1; i < row.size(); ++i) {
        EXPECT_TRUE(cursor.row().is_null(i)) << cursor.columns()[i].name;
        EXPECT_TRUE(cursor.row().value(i).is_null()) << cursor.columns()[i].name;
    }
    EXPECT_FALSE(cursor.next());
}

// The zero date-time is a real value in DATE and DATETIME columns, not '0000-00-00'.
TEST_F(ConnectionTest, StoresTheZeroDateTime) {
    conn.execute("CREATE TEMPORARY TABLE z (d DATE NOT NULL, dt DATETIME NOT NULL)");
    conn.execute("INSERT INTO z VALUES (:d, :dt)", {{"d", kZeroDate}, {"dt", kZeroDateTime}});
    // One date-time parameter fills both columns, so the DATE column has to end up with 1899-12-30
    // from a value that also has a time part.
    conn.execute("INSERT INTO z VALUES (:d, :d)", {{"d", kZeroDateTime}});
    // The casts return the text the server itself makes of the stored values, so an error in
    // storing cannot be hidden by a matching error in reading.
    Result r =
        conn.fetch_all("SELECT d, dt, CAST(d AS CHAR), CAST(dt AS CHAR), d = '1899-12-30' FROM z");
    ASSERT_EQ(r.rows.size(), 2u);
    for (const auto& row : r.rows) {
        EXPECT_EQ(row[0], Value(kZeroDate));
        EXPECT_EQ(row[1], Value(kZeroDateTime));
        EXPECT_EQ(row[2], Value("1899-12-30"));
        EXPECT_EQ(row[3], Value("1899-12-30 00:00:00"));
        EXPECT_EQ(row[4], Value(1));
    }
}

// What the dataset writer needs to type its columns.
TEST_F(ConnectionTest, DescribesResultColumns) {
    conn.execute(R"(CREATE TEMPORARY TABLE meta (
        CODSEC INT UNSIGNED NOT NULL AUTO_INCREMENT PRIMARY KEY,
        NMESEC VARCHAR(30) NOT NULL DEFAULT '', PERC DECIMAL(15,2), FOTO BLOB,
        NOME_LATIN CHAR(10) CHARACTER SET latin1))");
    // The aliases for the table and for NMESEC let the test tell the names used in the query from
    // those in the table definition.
    Cursor cursor = conn.query(
        "SELECT CODSEC, NMESEC AS Nome, PERC, FOTO, NOME_LATIN, 1+1 AS "
        "calc FROM meta m");
    const auto& c = cursor.columns();
    ASSERT_EQ(c.size(), 6u);

    EXPECT_EQ(c[0].name, "CODSEC");
    EXPECT_EQ(c[0].org_table, "meta");
    EXPECT_EQ(c[0].table, "m");
    EXPECT_EQ(c[0].type, FieldType::Long);
    EXPECT_TRUE(c[0].has(column_flag::kNotNull));
    EXPECT_TRUE(c[0].has(column_flag::kPrimaryKey));
    EXPECT_TRUE(c[0].has(column_flag::kAutoIncrement));
    EXPECT_TRUE(c[0].has(column_flag::kUnsigned));

    EXPECT_EQ(c[1].name, "Nome");
    EXPECT_EQ(c[1].org_name, "NMESEC");
    EXPECT_EQ(c[1].type, FieldType::VarString);
    EXPECT_EQ(c[1].bytes_per_char, 4u);
    // Length counts bytes, not characters: 30 characters at up to 4 bytes each give 120. Dividing
    // by bytes_per_char gives back the declared width.
    EXPECT_EQ(c[1].length, 30u * 4);
    // The column is NOT NULL but declares a default, so an insert may leave it out.
    EXPECT_FALSE(c[1].has(column_flag::kNoDefaultValue));

    EXPECT_EQ(c[2].type, FieldType::NewDecimal);
    EXPECT_EQ(c[2].decimals, 2u);
    EXPECT_FALSE(c[2].has(column_flag::kNotNull));

    EXPECT_EQ(c[3].type, FieldType::Blob);
    EXPECT_TRUE(c[3].is_binary());

    EXPECT_EQ(c[4].type, FieldType::String);
    EXPECT_FALSE(c[4].is_binary());
    EXPECT_EQ(c[4].length, 40u);  // converted to the connection's utf8mb4

    // A computed column comes from no table, so its source table is empty.
    EXPECT_TRUE(c[5].org_table.empty());
    // The table has no rows, so everything checked above was known without fetching one.
    EXPECT_FALSE(cursor.next());
}

// Statement errors must arrive with the server's own text, number and SQLSTATE, and as plain Error
// rather than ConnectionError. The first matching handler wins, so the ConnectionError handler has
// to stand before the one for Error to catch the narrower type.
TEST_F(ConnectionTest, PassesTheDatabaseMessageThroughUnchanged) {
    conn.execute("CREATE TEMPORARY TABLE secao (CODSEC INT PRIMARY KEY, NMESEC VARCHAR(30))");
    conn.execute("INSERT INTO secao VALUES (:c, :n)", {{"c", 1}, {"n", "a"}});
    try {
        conn.execute("INSERT INTO secao VALUES (:c, :n)", {{"c", 1}, {"n", "b"}});
        FAIL() << "duplicate accepted";
    } catch (const ConnectionError&) {
        FAIL() << "a duplicate key is not a connection failure";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "Duplicate entry '1' for key 'PRIMARY'");
        EXPECT_EQ(e.code(), 1062u);
        EXPECT_EQ(e.sqlstate(), "23000");
    }
    try {
        conn.execute("SELEC 1");
        FAIL() << "syntax error accepted";
    } catch (const Error& e) {
        // The whole text is compared, so this expects a MariaDB server that reports errors in
        // English.
        EXPECT_EQ(std::string(e.what()),
                  "You have an error in your SQL syntax; check the manual that corresponds to "
                  "your MariaDB server version for the right syntax to use near 'SELEC 1' at "
                  "line 1");
        EXPECT_EQ(e.code(), 1064u);
    }
    // The connection stays usable after statement errors.
    EXPECT_EQ(conn.scalar("SELECT COUNT(*) FROM secao"), Value(1));
}

TEST_F(ConnectionTest, BindsParametersByNameWhateverTheirCase) {
    // Both spellings take the single value given as VALOR, so 20 + 20 gives 40.
    EXPECT_EQ(conn.scalar("SELECT :Valor + :valor", {{"VALOR", 20}}), Value(40));
    // A parameter the statement does not mention is ignored, while one it mentions but is not
    // given is an error, as the next call shows.
    EXPECT_EQ(conn.scalar("SELECT :a", {{"a", 1}, {"unused", 2}}), Value(1));
    try {
        conn.scalar("SELECT :a + :b", {{"a", 1}});
        FAIL() << "missing parameter accepted";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "Parameter 'b' not found");
    }
}

TEST_F(ConnectionTest, ReportsRowsMatchedAndInsertId) {
    conn.execute("CREATE TEMPORARY TABLE t (id INT AUTO_INCREMENT PRIMARY KEY, v INT)");
    ExecResult ins = conn.execute("INSERT INTO t (v) VALUES (:v)", {{"v", 5}});
    EXPECT_EQ(ins.affected_rows, 1u);
    EXPECT_EQ(ins.insert_id, 1u);
    EXPECT_EQ(conn.execute("INSERT INTO t (v) VALUES (:v)", {{"v", 5}}).insert_id, 2u);
    // Rows whose values do not change still count, so "update, else insert" stays right.
    EXPECT_EQ(conn.execute("UPDATE t SET v = :v", {{"v", 5}}).affected_rows, 2u);
    // No row has id 9. This 0 is the answer that tells an "update, else insert" caller to insert.
    EXPECT_EQ(conn.execute("UPDATE t SET v = 6 WHERE id = :id", {{"id", 9}}).affected_rows, 0u);
}

TEST_F(ConnectionTest, ScalarAndExists) {
    // No row and a row holding NULL give the same null Value, so scalar cannot tell them apart.
    EXPECT_EQ(conn.scalar("SELECT 1 FROM DUAL WHERE 1 = 0"), Value());
    EXPECT_EQ(conn.scalar("SELECT NULL"), Value());
    EXPECT_TRUE(conn.exists("SELECT 1 FROM DUAL WHERE :x > 0", {{"x", 3}}));
    EXPECT_FALSE(conn.exists("SELECT 1 FROM DUAL WHERE :x > 0", {{"x", 0}}));
}

// Fetched rows are read by column name in any letter case; a name the query lacks is said.
TEST_F(ConnectionTest, ReadsFetchedRowsByColumnName) {
    // The first SELECT of the union names the columns; row 0 holds 7 and 'x', row 1 holds 8 and
    // 'y'.
    const Result r = conn.fetch_all("SELECT 7 AS Codigo, 'x' AS NOME UNION ALL SELECT 8, 'y'");
    EXPECT_EQ(r.column("nome"), 1u);
    EXPECT_EQ(r.at(1, "CODIGO"), Value(8));
    const Params p = r.params(0);
    // ASSERT rather than EXPECT, because the pointer is dereferenced just below.
    ASSERT_NE(p.find("codigo"), nullptr);
    EXPECT_EQ(*p.find("codigo"), Value(7));
    EXPECT_EQ(*p.find("Nome"), Value("x"));
    try {
        r.at(0, "PRECO");
        FAIL() << "a missing column was read";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "The query returns no column PRECO");
    }
    // Only rows 0 and 1 exist. The column name is valid, so the row index alone causes this
    // exception.
    EXPECT_THROW(r.at(2, "NOME"), std::out_of_range);
}

// Asks the server how many statements this session has prepared, which measures the real traffic
// instead of trusting the connection's own cache count. The cast to SIGNED makes the value a
// 64-bit integer, the type get_if asks for.
std::int64_t prepared_so_far(Connection& conn) {
    Value v = conn.scalar(
        "SELECT CAST(VARIABLE_VALUE AS SIGNED) FROM information_schema.SESSION_STATUS "
        "WHERE VARIABLE_NAME = 'COM_STMT_PREPARE'");
    return *v.get_if<std::int64_t>();
}

TEST_F(ConnectionTest, PreparesARepeatedStatementOnce) {
    prepared_so_far(conn);  // its own statement is prepared now
    const std::int64_t before = prepared_so_far(conn);
    // The SQL text stays the same and only the bound value changes, so fifty runs may add just one
    // preparation. The counting query adds none, being already prepared by the first call.
    for (int i = 0; i < 50; ++i) EXPECT_EQ(conn.scalar("SELECT :i * 2", {{"i", i}}), Value(i * 2));
    EXPECT_EQ(prepared_so_far(conn) - before, 1);
}

TEST(ConnectionCache, KeepsABoundedNumberOfStatements) {
    ConnectionSettings s = settings();
    s.statement_cache_size = 4;
    Connection conn(s);
    // Each number is written into the SQL itself, which makes ten different statements for a cache
    // of four.
    for (int i = 0; i < 10; ++i) conn.scalar("SELECT " + std::to_string(i));
    EXPECT_EQ(conn.cached_statements(), 4u);
    EXPECT_EQ(conn.scalar("SELECT 2"), Value(2));  // evicted, prepared again
}

TEST_F(ConnectionTest, StreamsRowsAndKeepsTheConnectionForTheCursor) {
    // seq_1_to_2000 is a virtual table of MariaDB's SEQUENCE engine, which yields the numbers
    // without any table being created. The text grows by 100 characters a row, so a row mixed up
    // with its neighbour shows in the length.
    Cursor cursor = conn.query("SELECT seq, REPEAT('y', seq * 100) FROM seq_1_to_2000");
    ASSERT_EQ(cursor.columns().size(), 2u);
    ASSERT_TRUE(cursor.next());
    // While rows are still coming, the connection runs nothing else.
    EXPECT_THROW(conn.execute("SELECT 1"), Error);
    // Starts at 1 because the first row has already been taken above.
    std::int64_t n = 1;
    while (cursor.next()) {
        ++n;
        ASSERT_EQ(cursor.row().value(0), Value(n));
        ASSERT_EQ(cursor.row().chars(1).size(), static_cast<std::size_t>(n * 100));
    }
    EXPECT_EQ(cursor.rows_read(), 2000u);
    // Reaching the end closes the cursor, so the connection is free again although the Cursor
    // object is still in scope.
    EXPECT_FALSE(cursor.is_open());
    EXPECT_EQ(conn.scalar("SELECT 7"), Value(7));
}

TEST_F(ConnectionTest, ClosingACursorEarlyDiscardsTheRest) {
    {
        // The scope ends with 99999 rows unread. Destroying the cursor must clear them, or the
        // next statement would find the connection busy.
        Cursor cursor = conn.query("SELECT seq FROM seq_1_to_100000");
        ASSERT_TRUE(cursor.next());
    }
    EXPECT_EQ(conn.scalar("SELECT 8"), Value(8));
    std::uint64_t seen = 0;
    // The callback throws on the tenth row. The exception has to reach the caller unchanged, and
    // the unread rows must still be discarded on the way out.
    EXPECT_THROW(conn.for_each_row("SELECT seq FROM seq_1_to_1000", {},
                                   [&](const Row&) {
                                       if (++seen == 10) throw std::runtime_error("stop");
                                   }),
                 std::runtime_error);
    EXPECT_EQ(conn.scalar("SELECT 9"), Value(9));
}

TEST_F(ConnectionTest, TransactionRollsBackUnlessCommitted) {
    // The engine is named because a rollback undoes rows only in a transactional one.
    conn.execute("CREATE TEMPORARY TABLE tx (v INT) ENGINE=InnoDB");
    {
        Transaction tx(conn);
        conn.execute("INSERT INTO tx VALUES (1)");
        EXPECT_TRUE(conn.in_transaction());
    }
    EXPECT_FALSE(conn.in_transaction());
    EXPECT_EQ(conn.scalar("SELECT COUNT(*) FROM tx"), Value(0));
    {
        Transaction tx(conn);
        conn.execute("INSERT INTO tx VALUES (2)");
        tx.commit();
    }
    EXPECT_EQ(conn.scalar("SELECT COUNT(*) FROM tx"), Value(1));

    // Begun without a Transaction object, so no destructor rolls this back and reset() has to do
    // it. The temporary table is still readable afterwards, with only the committed row.
    conn.begin();
    conn.execute("INSERT INTO tx VALUES (3)");
    EXPECT_TRUE(conn.reset());  // what the pool does with a connection given back
    EXPECT_FALSE(conn.in_transaction());
    EXPECT_EQ(conn.scalar("SELECT COUNT(*) FROM tx"), Value(1));
}

// A connection killed under a statement: the statement fails and is not sent again, and the
// connection refuses everything after it.
TEST(ConnectionLost, FailsWithoutReplaying) {
    // An ordinary table, since a temporary one would be invisible to the separate connection that
    // counts the rows at the end.
    test::admin_execute("CREATE TABLE lost_rows (v INT)");
    Connection conn(settings());
    conn.execute("INSERT INTO lost_rows VALUES (1)");
    EXPECT_TRUE(conn.looks_alive());
    // The KILL comes from another connection, so `conn` gets no word of it from its own calls and
    // looks_alive() has to find out.
    test::admin_execute("KILL " + std::to_string(conn.server_thread_id()));
    EXPECT_FALSE(conn.looks_alive());

    try {
        conn.execute("INSERT INTO lost_rows VALUES (2)");
        FAIL() << "statement on a killed connection succeeded";
    } catch (const ConnectionError& e) {
        EXPECT_TRUE(is_connection_lost(e.code())) << e.code() << " " << e.what();
    }
    EXPECT_TRUE(conn.lost());
    EXPECT_THROW(conn.execute("INSERT INTO lost_rows VALUES (3)"), ConnectionError);
    EXPECT_FALSE(conn.ping());
    // Only the row inserted before the KILL is there: neither the failed statement nor the refused
    // one reached the table.
    EXPECT_EQ(test::count_rows("lost_rows"), 1);
}

TEST(ConnectionOpen, WrongPasswordIsAClearConnectionError) {
    ConnectionSettings s = settings();
    s.password = "not-the-password";
    try {
        Connection conn(s);
        FAIL() << "connected with a wrong password";
    } catch (const ConnectionError& e) {
        const std::string message = e.what();
        // The message is searched in pieces because the port and the user depend on the settings.
        EXPECT_NE(message.find("cannot connect to the database at 127.0.0.1:"), std::string::npos)
            << message;
        EXPECT_NE(message.find("Access denied for user"), std::string::npos) << message;
        // The password must not appear in the error text, which may end up in logs or on screen.
        EXPECT_EQ(message.find("not-the-password"), std::string::npos) << message;
        EXPECT_EQ(e.code(), 1045u);
    }
}

// Letter case is ignored but the whole name must match: "utf8mb" is refused although it begins
// with "utf8".
TEST(ConnectionSettings, CharacterSetDecidesWideText) {
    EXPECT_TRUE(text_is_wide("utf8"));
    EXPECT_TRUE(text_is_wide("UTF8MB4"));
    EXPECT_FALSE(text_is_wide("latin1"));
    EXPECT_FALSE(text_is_wide(""));
    EXPECT_FALSE(text_is_wide("utf8mb"));
}

}  // namespace
}  // namespace quorvi::db
