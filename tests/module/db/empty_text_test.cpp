// An empty text bound to a column that cannot hold one is stored as a server without strict mode
// stores it, whichever way the statement travels; nothing else is let through.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db_test_support.h"
#include "module/db/batch.h"
#include "module/db/connection.h"

namespace quorvi::db {
namespace {

using test::settings;

const char* const kTypes[] = {"INT",           "BIGINT UNSIGNED", "TINYINT",     "SMALLINT",
                              "DECIMAL(10,3)", "FLOAT",           "DOUBLE",      "DATE",
                              "DATETIME",      "TIMESTAMP NULL",  "TIME",        "YEAR",
                              "BIT(3)",        "VARCHAR(5)",      "SET('a','b')"};

TEST(EmptyText, IsStoredAsALenientServerStoresItByEveryStatementForm) {
    Connection strict(settings());
    Connection lenient(settings());
    lenient.execute("SET SESSION sql_mode = ''");
    for (std::size_t i = 0; i < std::size(kTypes); ++i) {
        SCOPED_TRACE(kTypes[i]);
        // A table of its own for each type: a connection keeps what it learnt of a table.
        const std::string table = "empty_text_" + std::to_string(i);
        lenient.execute("DROP TABLE IF EXISTS " + table);
        lenient.execute("CREATE TABLE " + table + " (id INT, v " + kTypes[i] + ")");
        lenient.execute("INSERT INTO " + table + " (id, v) VALUES (0, '')");
        const Value expected = lenient.scalar("SELECT v FROM " + table);

        strict.execute("INSERT INTO " + table + " (id, v) VALUES (:id, :v)",
                       {{"id", 1}, {"v", ""}});
        strict.execute("INSERT INTO " + table + " (id) VALUES (2)");
        strict.execute("UPDATE " + table + " SET v = :v WHERE id = :id", {{"id", 2}, {"v", ""}});
        const std::vector<std::string> columns = {"id", "v"};
        const std::vector<Value> rows = {3, "", 4, ""};
        insert_rows(strict, table, columns, rows, InsertForm::MultiRow);
        const std::vector<Value> more = {5, "", 6, ""};
        insert_rows(strict, table, columns, more, InsertForm::Arrays);

        const auto stored = strict.fetch_all("SELECT id, v FROM " + table + " ORDER BY id");
        ASSERT_EQ(stored.rows.size(), 7u);
        for (const auto& row : stored.rows) EXPECT_EQ(row[1], expected) << "row " << row[0];

        // A null is no empty text: it stays null.
        strict.execute("INSERT INTO " + table + " (id, v) VALUES (7, :v)", {{"v", Value()}});
        EXPECT_TRUE(strict.scalar("SELECT v FROM " + table + " WHERE id = 7").is_null());
        lenient.execute("DROP TABLE " + table);
    }
}

TEST(EmptyText, AnythingElseThatDoesNotFitIsStillRefused) {
    Connection conn(settings());
    conn.execute("CREATE TEMPORARY TABLE refused (n INT, t TIME, s VARCHAR(3), e ENUM('a','b'))");
    struct Case {
        const char* column;
        Value value;
        const char* message;
    };
    const Case cases[] = {
        {"n", " ", "Incorrect integer value: ' '"},
        {"n", "x", "Incorrect integer value: 'x'"},
        {"t", "tarde", "Incorrect time value: 'tarde'"},
        {"s", "abcd", "Data too long for column 's'"},
        // A lenient server stores an enumeration's error value, which strict mode cannot take.
        {"e", "", "Data truncated for column 'e'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.column);
        try {
            conn.execute(std::string("INSERT INTO refused (") + c.column + ") VALUES (:v)",
                         {{"v", c.value}});
            ADD_FAILURE() << "stored";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
    EXPECT_EQ(conn.scalar("SELECT COUNT(*) FROM refused"), Value(0));
    // The table is a temporary one, and an empty number is still stored as 0 there.
    conn.execute("INSERT INTO refused (n) VALUES (:v)", {{"v", ""}});
    EXPECT_EQ(conn.scalar("SELECT n FROM refused"), Value(0));
}

}  // namespace
}  // namespace quorvi::db
