/*
 * Runs insert_rows and execute_each against a live database and checks both what they report and
 * what the tables then hold. insert_rows sends many rows as bound arrays or as multi-row
 * statements, splits them where a limit demands it, and returns the statements used, the rows
 * stored and the first generated key. Tests that take an InsertForm run once for each form, so
 * both must give the same outcome. execute_each runs one statement per parameter set and stops at
 * the first failure. Most tables are temporary and live only as long as their connection; those
 * counted through the test helpers are ordinary ones.
 */
#include "module/db/batch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db_test_support.h"

namespace quorvi::db {
namespace {

using test::settings;

// The expected statements are rows divided by floor(65535 / columns), rounded up. With 7 columns a
// statement takes 9362 rows, 65534 parameters, so row 9363 needs a second statement.
struct ChunkCase {
    std::size_t columns;
    std::size_t rows;
    std::size_t statements;
};

class InsertChunkingTest : public ::testing::TestWithParam<ChunkCase> {};

// At most 65535 parameters per statement: 65535 / k rows, rounded down.
TEST_P(InsertChunkingTest, SplitsAtTheParameterLimit) {
    const ChunkCase& c = GetParam();
    Connection conn(settings());
    std::string ddl = "CREATE TEMPORARY TABLE wide (";
    std::vector<std::string> columns;
    for (std::size_t i = 0; i < c.columns; ++i) {
        columns.push_back("c" + std::to_string(i));
        ddl += (i ? ", " : "") + columns.back() + " INT";
    }
    conn.execute(ddl + ")");

    std::vector<Value> values;
    values.reserve(c.rows * c.columns);
    // Cell k of row r is r * 10 + k, so c0 tells the row and each other column differs from c0 by
    // its own index. The two queries below rest on this.
    for (std::size_t r = 0; r < c.rows; ++r)
        for (std::size_t k = 0; k < c.columns; ++k) values.emplace_back(r * 10 + k);

    // The form is named because the default may choose arrays, which are not bound by the
    // placeholder limit under test.
    InsertResult result = insert_rows(conn, "wide", columns, values, InsertForm::MultiRow);
    EXPECT_EQ(result.statements, c.statements);
    EXPECT_EQ(result.rows, c.rows);
    EXPECT_EQ(conn.scalar("SELECT COUNT(*) FROM wide"), Value(c.rows));
    // Rows land whole and in their columns, at the chunk seams too.
    const std::size_t last = c.rows - 1;
    // c0 runs 0, 10, 20 up to 10 * last, hence the closed sum: for 9362 rows it is 5 * 9361 * 9362
    // = 438188410. SUM over an INT column comes back as a decimal, not an integer.
    EXPECT_EQ(conn.scalar("SELECT SUM(c0) FROM wide"),
              Value(Decimal{std::to_string(10 * last * (last + 1) / 2)}));
    // Values shifted by a column at a seam would break the fixed distance between the first and
    // the last column, even if the row count were right.
    EXPECT_EQ(conn.scalar("SELECT COUNT(*) FROM wide WHERE c" + std::to_string(c.columns - 1) +
                          " != c0 + " + std::to_string(c.columns - 1)),
              Value(0));
}

// 43700 rows of 3 columns are two full statements and a third of ten rows. The pairs 65535/65536
// and 9362/9363 stand on either side of the limit.
INSTANTIATE_TEST_SUITE_P(Cases, InsertChunkingTest,
                         ::testing::Values(ChunkCase{3, 43700, 3},  // 21845 rows per statement
                                           ChunkCase{1, 65535, 1}, ChunkCase{1, 65536, 2},
                                           ChunkCase{7, 9362, 1}, ChunkCase{7, 9363, 2},
                                           ChunkCase{2, 1, 1}));

class InsertFormTest : public ::testing::TestWithParam<InsertForm> {};

INSTANTIATE_TEST_SUITE_P(Forms, InsertFormTest,
                         ::testing::Values(InsertForm::Arrays, InsertForm::MultiRow),
                         [](const ::testing::TestParamInfo<InsertForm>& form) {
                             return form.param == InsertForm::Arrays ? "Arrays" : "MultiRow";
                         });

TEST_P(InsertFormTest, KeepsEachStatementWithinTheServerPacketLimit) {
    Connection conn(settings());
    conn.execute("CREATE TEMPORARY TABLE blobs (id INT, data LONGBLOB)");
    // Read from the server, so the test holds whatever packet size is configured.
    const std::uint64_t packet = conn.max_packet();
    const std::string chunk(1024 * 1024, 'b');
    // Dividing rounds down, so the four extra rows put the data at least 3 MiB above one packet. A
    // 16 MiB packet gives 20 rows.
    const std::size_t rows = packet / chunk.size() + 4;  // more than one packet's worth
    std::vector<std::vector<Value>> data;
    for (std::size_t r = 0; r < rows; ++r) data.push_back({Value(r), Value(Bytes{chunk})});
    const std::vector<std::string> columns = {"id", "data"};

    InsertResult result = insert_rows(conn, "blobs", columns, data, GetParam());
    // Only a lower bound, because how many blobs share a statement is left to each form; the sum
    // of lengths then shows that no byte was lost.
    EXPECT_GE(result.statements, 2u);
    EXPECT_EQ(result.rows, rows);
    EXPECT_EQ(conn.scalar("SELECT SUM(LENGTH(data)) FROM blobs"),
              Value(Decimal{std::to_string(rows * chunk.size())}));
}

// A row inserted alone links its children by the key the table generated for it, not by the
// highest key read afterwards, which a concurrent insert may already have moved.
TEST_P(InsertFormTest, GivesTheKeyGeneratedForTheFirstRow) {
    Connection conn(settings());
    conn.execute("CREATE TEMPORARY TABLE numbered (ID INT AUTO_INCREMENT PRIMARY KEY, N INT)");
    const std::vector<std::string> columns = {"N"};
    const std::vector<Value> one = {Value(1)};
    EXPECT_EQ(insert_rows(conn, "numbered", columns, one, GetParam()).first_id, 1u);
    // An explicit ID of 41 moves the table's counter, so the next generated key is 42.
    conn.execute("INSERT INTO numbered (ID, N) VALUES (41, 0)");
    const std::vector<Value> three = {Value(2), Value(3), Value(4)};
    // Three rows take 42, 43 and 44, and first_id is the first of them, not the last. The single
    // row that follows gets 45.
    EXPECT_EQ(insert_rows(conn, "numbered", columns, three, GetParam()).first_id, 42u);
    EXPECT_EQ(insert_rows(conn, "numbered", columns, one, GetParam()).first_id, 45u);

    conn.execute("CREATE TEMPORARY TABLE plain (N INT)");
    // Without an AUTO_INCREMENT column no key is generated, and 0 reports that.
    EXPECT_EQ(insert_rows(conn, "plain", columns, one, GetParam()).first_id, 0u);
}

// Every kind of value, nulls among them, lands the same whichever way the rows travel, and
// the single-row statement that arrays share with a one-row insert is left fit for it.
TEST_P(InsertFormTest, StoresEveryKindOfValueAsSent) {
    Connection conn(settings());
    conn.execute(
        "CREATE TEMPORARY TABLE kinds (n INT, i BIGINT, d DOUBLE, b TINYINT, m DECIMAL(18,4), "
        "t VARCHAR(20), y BLOB, dt DATE, ts DATETIME(6), tm TIME(6))");
    const std::vector<std::string> columns = {"n", "i", "d", "b", "m", "t", "y", "dt", "ts", "tm"};
    // The first row holds values that a detour would spoil: -9007199254740993 does not fit a
    // double exactly, and the bytes contain a zero, hence the explicit length 2. The third holds
    // zeros and empties, which must not be confused with the nulls of the second.
    const std::vector<std::vector<Value>> rows = {
        {Value(1), Value(std::int64_t{-9007199254740993}), Value(0.1), Value(true),
         Value(Decimal{"-12.3456"}), Value("Ação"), Value(Bytes{std::string("\0\xff", 2)}),
         Value(Date{2026, 2, 28}), Value(DateTime{{2026, 12, 16}, 23, 59, 58, 123456}),
         Value(Time{true, 838, 59, 59, 0})},
        {Value(2), Value(), Value(), Value(), Value(), Value(), Value(), Value(), Value(), Value()},
        {Value(3), Value(0), Value(-1e300), Value(false), Value(Decimal{"0.0001"}), Value(""),
         Value(Bytes{}), Value(kZeroDate), Value(kZeroDateTime), Value(Time{})},
    };
    const InsertResult result = insert_rows(conn, "kinds", columns, rows, GetParam());
    EXPECT_EQ(result.rows, rows.size());
    EXPECT_EQ(result.statements, 1u);
    // Sent on the same connection straight after the batch with nulls, so types or null marks left
    // over from it would show in this row.
    const std::vector<Value> last = {Value(4),
                                     Value(4),
                                     Value(4.5),
                                     Value(true),
                                     Value(Decimal{"4.0000"}),
                                     Value("four"),
                                     Value(Bytes{"4"}),
                                     Value(Date{2004, 4, 4}),
                                     Value(DateTime{{2004, 4, 4}, 4, 4, 4, 4}),
                                     Value(Time{false, 4, 4, 4, 4})};
    EXPECT_EQ(insert_rows(conn, "kinds", columns, last, GetParam()).rows, 1u);

    const Result stored = conn.fetch_all("SELECT * FROM kinds ORDER BY n");
    // The count is asserted first because the loops index into the stored rows.
    ASSERT_EQ(stored.rows.size(), 4u);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (std::size_t c = 0; c < columns.size(); ++c) {
            SCOPED_TRACE("row " + std::to_string(r) + " column " + columns[c]);
            // TINYINT has no boolean type of its own, so true and false come back as the numbers 1
            // and 0.
            if (columns[c] == "b" && !rows[r][c].is_null()) {
                EXPECT_EQ(stored.rows[r][c], Value(*rows[r][c].get_if<bool>() ? 1 : 0));
            } else {
                EXPECT_EQ(stored.rows[r][c], rows[r][c]);
            }
        }
    }
    EXPECT_EQ(stored.rows[3][5], Value("four"));
    EXPECT_EQ(stored.rows[3][9], Value(Time{false, 4, 4, 4, 4}));
}

// A statement applies whole or not at all, whichever way its rows travel.
TEST_P(InsertFormTest, AFailingRowUndoesItsStatement) {
    // The table is an ordinary one that outlives the first form's run, so it is dropped before the
    // second form makes it again.
    test::admin_execute("DROP TABLE IF EXISTS whole_or_none");
    test::admin_execute("CREATE TABLE whole_or_none (id INT PRIMARY KEY) ENGINE=InnoDB");
    Connection conn(settings());
    // The fourth value repeats the second, so the failure comes when good rows have already been
    // taken.
    const std::vector<Value> values = {Value(1), Value(2), Value(3), Value(2), Value(5)};
    const std::vector<std::string> columns = {"id"};
    try {
        insert_rows(conn, "whole_or_none", columns, values, GetParam());
        FAIL() << "duplicate accepted";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "Duplicate entry '2' for key 'PRIMARY'");
    }
    EXPECT_EQ(test::count_rows("whole_or_none"), 0);
    // The values 1, 2 and 3 go in without a duplicate, which confirms that the failed statement
    // left nothing behind.
    EXPECT_EQ(
        insert_rows(conn, "whole_or_none", columns, std::span(values).first(3), GetParam()).rows,
        3u);
}

TEST(InsertRows, ArraysSendOneStatementWhereTheServerTakesThem) {
    Connection conn(settings());
    ASSERT_TRUE(conn.takes_arrays()) << "the test database is MariaDB";
    conn.execute("CREATE TEMPORARY TABLE many (a INT, b VARCHAR(10))");
    std::vector<Value> values;
    // 40000 rows of two columns are 80000 values, above the 65535 placeholders of one statement. A
    // count of 1 is therefore possible only with arrays.
    for (int r = 0; r < 40000; ++r) {
        values.emplace_back(r);
        values.emplace_back("r" + std::to_string(r));
    }
    const std::vector<std::string> columns = {"a", "b"};
    EXPECT_EQ(insert_rows(conn, "many", columns, values).statements, 1u);
    // A column that mixes numbers and text goes multi-row, within the placeholder limit.
    values[3] = Value(17);
    const InsertResult mixed = insert_rows(conn, "many", columns, values);
    EXPECT_EQ(mixed.statements, 2u);
    EXPECT_EQ(mixed.rows, 40000u);
    // The first insert stored row 17 as 'r17', so a plain '17' can only be the number sent in the
    // mixed batch, converted by the VARCHAR column.
    EXPECT_EQ(conn.scalar("SELECT COUNT(*) FROM many WHERE b = '17'"), Value(1));
}

TEST(InsertRows, AFailingStatementLeavesTheEarlierOnesApplied) {
    test::admin_execute("CREATE TABLE chunked (id INT PRIMARY KEY) ENGINE=InnoDB");
    Connection conn(settings());
    std::vector<Value> values;
    for (int i = 0; i < 65535 + 10; ++i) values.emplace_back(i);
    // The first statement carries ids 0 to 65534. The second starts with 65535, and its last
    // value, otherwise 65544, now repeats it.
    values.back() = Value(65535);  // duplicate inside the second statement
    const std::vector<std::string> columns = {"id"};
    try {
        insert_rows(conn, "chunked", columns, values, InsertForm::MultiRow);
        FAIL() << "duplicate accepted";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "Duplicate entry '65535' for key 'PRIMARY'");
    }
    // The failed statement is undone whole, but the 65535 rows of the one before it remain:
    // insert_rows as called here does not make a split insert atomic.
    EXPECT_EQ(test::count_rows("chunked"), 65535);
}

TEST(InsertRows, RefusesRaggedRowsAndQuotesNames) {
    Connection conn(settings());
    conn.execute("CREATE TEMPORARY TABLE `odd``name` (`we``ird` INT, x INT)");
    const std::vector<std::string> columns = {"we`ird", "x"};
    // Three values cannot fill rows of two columns, and the call throws.
    std::vector<Value> ragged = {Value(1), Value(2), Value(3)};
    // Names are passed as they are, with a single backtick; insert_rows does the doubling seen in
    // the DDL above.
    EXPECT_THROW(insert_rows(conn, "odd`name", columns, ragged), Error);
    std::vector<Value> whole = {Value(1), Value(2)};
    EXPECT_EQ(insert_rows(conn, "odd`name", columns, whole).rows, 1u);
    // No values is not an error: nothing is sent, and statements is 0.
    EXPECT_EQ(insert_rows(conn, "odd`name", columns, std::span<const Value>{}).statements, 0u);
}

class ExecuteEachTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The UNIQUE name gives the tests a way to make one chosen row fail: renaming any other
        // row to 'taken' clashes with row 5.
        conn.execute(
            "CREATE TEMPORARY TABLE secao (CODSEC INT PRIMARY KEY, NMESEC VARCHAR(30) "
            "UNIQUE) ENGINE=InnoDB");
        conn.execute("INSERT INTO secao VALUES (1,'a'),(2,'b'),(3,'c'),(4,'d'),(5,'taken')");
    }
    std::string names() {
        std::string out;
        conn.for_each_row("SELECT NMESEC FROM secao ORDER BY CODSEC", {},
                          [&](const Row& r) { out += std::string(r.chars(0)) + ","; });
        return out;
    }
    // gtest builds a new fixture for each test, so each has its own connection and its own
    // temporary table with the five starting rows.
    Connection conn{settings()};
};

TEST_F(ExecuteEachTest, UpdateStopsAtTheFailingRowWithTheRowsBeforeApplied) {
    const std::vector<Params> rows = {{{"CODSEC", 1}, {"NMESEC", "A"}},
                                      {{"CODSEC", 2}, {"NMESEC", "B"}},
                                      {{"CODSEC", 3}, {"NMESEC", "taken"}},
                                      {{"CODSEC", 4}, {"NMESEC", "D"}}};
    try {
        execute_each(conn, "UPDATE secao SET NMESEC = :NMESEC WHERE CODSEC = :CODSEC", rows);
        FAIL() << "duplicate accepted";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "Duplicate entry 'taken' for key 'NMESEC'");
        // Rows are counted from 0, so the third set of parameters is row 2. The fourth is never
        // tried, and 'd' keeps its name.
        EXPECT_EQ(e.row(), 2u);
    }
    EXPECT_EQ(names(), "A,B,c,d,taken,");
}

TEST_F(ExecuteEachTest, DeleteRunsOncePerRowInOrder) {
    const std::vector<Params> rows = {{{"CODSEC", 2}}, {{"CODSEC", 99}}, {{"CODSEC", 4}}};
    // Key 99 matches no row, which is no failure: the run goes on to 4, and the result adds up the
    // rows affected, 2 from three executions.
    EXPECT_EQ(execute_each(conn, "DELETE FROM secao WHERE CODSEC = :CODSEC", rows), 2u);
    EXPECT_EQ(names(), "a,c,taken,");
}

}  // namespace
}  // namespace quorvi::db
