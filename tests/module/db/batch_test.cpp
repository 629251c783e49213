#include "db/batch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db_test_support.h"

namespace quorvi::db {
namespace {

using test::settings;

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
    for (std::size_t r = 0; r < c.rows; ++r)
        for (std::size_t k = 0; k < c.columns; ++k) values.emplace_back(r * 10 + k);

    InsertResult result = insert_rows(conn, "wide", columns, values);
    EXPECT_EQ(result.statements, c.statements);
    EXPECT_EQ(result.rows, c.rows);
    EXPECT_EQ(conn.scalar("SELECT COUNT(*) FROM wide"), Value(c.rows));
    // Rows land whole and in their columns, at the chunk seams too.
    const std::size_t last = c.rows - 1;
    EXPECT_EQ(conn.scalar("SELECT SUM(c0) FROM wide"),
              Value(Decimal{std::to_string(10 * last * (last + 1) / 2)}));
    EXPECT_EQ(conn.scalar("SELECT COUNT(*) FROM wide WHERE c" + std::to_string(c.columns - 1) +
                          " != c0 + " + std::to_string(c.columns - 1)),
              Value(0));
}

INSTANTIATE_TEST_SUITE_P(Cases, InsertChunkingTest,
                         ::testing::Values(ChunkCase{3, 43700, 3},  // 21845 rows per statement
                                           ChunkCase{1, 65535, 1}, ChunkCase{1, 65536, 2},
                                           ChunkCase{7, 9362, 1}, ChunkCase{7, 9363, 2},
                                           ChunkCase{2, 1, 1}));

TEST(InsertRows, KeepsEachStatementWithinTheServerPacketLimit) {
    Connection conn(settings());
    conn.execute("CREATE TEMPORARY TABLE blobs (id INT, data LONGBLOB)");
    const std::uint64_t packet = conn.max_packet();
    const std::string chunk(1024 * 1024, 'b');
    const std::size_t rows = packet / chunk.size() + 4;  // more than one packet's worth
    std::vector<std::vector<Value>> data;
    for (std::size_t r = 0; r < rows; ++r) data.push_back({Value(r), Value(Bytes{chunk})});
    const std::vector<std::string> columns = {"id", "data"};

    InsertResult result = insert_rows(conn, "blobs", columns, data);
    EXPECT_GE(result.statements, 2u);
    EXPECT_EQ(result.rows, rows);
    EXPECT_EQ(conn.scalar("SELECT SUM(LENGTH(data)) FROM blobs"),
              Value(Decimal{std::to_string(rows * chunk.size())}));
}

// A row inserted alone links its children by the key the table generated for it, not by the
// highest key read afterwards, which a concurrent insert may already have moved.
TEST(InsertRows, GivesTheKeyGeneratedForTheFirstRow) {
    Connection conn(settings());
    conn.execute("CREATE TEMPORARY TABLE numbered (ID INT AUTO_INCREMENT PRIMARY KEY, N INT)");
    const std::vector<std::string> columns = {"N"};
    EXPECT_EQ(insert_rows(conn, "numbered", columns, std::vector<Value>{Value(1)}).first_id, 1u);
    conn.execute("INSERT INTO numbered (ID, N) VALUES (41, 0)");
    const std::vector<Value> three = {Value(2), Value(3), Value(4)};
    EXPECT_EQ(insert_rows(conn, "numbered", columns, three).first_id, 42u);

    conn.execute("CREATE TEMPORARY TABLE plain (N INT)");
    EXPECT_EQ(insert_rows(conn, "plain", columns, std::vector<Value>{Value(1)}).first_id, 0u);
}

TEST(InsertRows, AFailingStatementLeavesTheEarlierOnesApplied) {
    test::admin_execute("CREATE TABLE chunked (id INT PRIMARY KEY) ENGINE=InnoDB");
    Connection conn(settings());
    std::vector<Value> values;
    for (int i = 0; i < 65535 + 10; ++i) values.emplace_back(i);
    values.back() = Value(65535);  // duplicate inside the second statement
    const std::vector<std::string> columns = {"id"};
    try {
        insert_rows(conn, "chunked", columns, values);
        FAIL() << "duplicate accepted";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "Duplicate entry '65535' for key 'PRIMARY'");
    }
    EXPECT_EQ(test::count_rows("chunked"), 65535);
}

TEST(InsertRows, RefusesRaggedRowsAndQuotesNames) {
    Connection conn(settings());
    conn.execute("CREATE TEMPORARY TABLE `odd``name` (`we``ird` INT, x INT)");
    const std::vector<std::string> columns = {"we`ird", "x"};
    std::vector<Value> ragged = {Value(1), Value(2), Value(3)};
    EXPECT_THROW(insert_rows(conn, "odd`name", columns, ragged), Error);
    std::vector<Value> whole = {Value(1), Value(2)};
    EXPECT_EQ(insert_rows(conn, "odd`name", columns, whole).rows, 1u);
    EXPECT_EQ(insert_rows(conn, "odd`name", columns, std::span<const Value>{}).statements, 0u);
}

class ExecuteEachTest : public ::testing::Test {
  protected:
    void SetUp() override {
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
        EXPECT_EQ(e.row(), 2u);
    }
    EXPECT_EQ(names(), "A,B,c,d,taken,");
}

TEST_F(ExecuteEachTest, DeleteRunsOncePerRowInOrder) {
    const std::vector<Params> rows = {{{"CODSEC", 2}}, {{"CODSEC", 99}}, {{"CODSEC", 4}}};
    EXPECT_EQ(execute_each(conn, "DELETE FROM secao WHERE CODSEC = :CODSEC", rows), 2u);
    EXPECT_EQ(names(), "a,c,taken,");
}

}  // namespace
}  // namespace quorvi::db
