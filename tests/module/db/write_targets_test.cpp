/*
 * Checks which column each `?` of a write statement is stored in. Every TargetCase names a
 * statement with the table and columns expected for it, and the single test turns the column
 * indexes from write_targets back into names to compare them. Reads, deletes, updates of several
 * tables, and inserts without a column list or with a SELECT are expected to give no result at
 * all.
 */
#include "module/db/write_targets.h"

#include <gtest/gtest.h>

namespace quorvi::db {
namespace {

struct TargetCase {
    const char* sql;
    // Holds the parts of a qualified name separately: `db.t` is {"db", "t"}.
    std::vector<std::string> table;    // empty: no targets
    // An empty string stands for a `?` whose value goes into no column as it is, such as a
    // function argument or a condition. `SET DATFEC = ?, HORFEC = IF(?, ?, HORFEC)` gives DATFEC
    // and two empty strings.
    std::vector<std::string> columns;  // one per ?
};

class WriteTargetsTest : public ::testing::TestWithParam<TargetCase> {};

TEST_P(WriteTargetsTest, FindsTheColumnEachPlaceholderIsStoredIn) {
    const TargetCase& c = GetParam();
    const auto targets = write_targets(c.sql);
    // No result is also expected when none of the placeholders is stored in a column, as in
    // `UPDATE t SET a = a + 1 WHERE b = ?`.
    if (c.table.empty()) {
        EXPECT_FALSE(targets.has_value()) << c.sql;
        return;
    }
    ASSERT_TRUE(targets.has_value()) << c.sql;
    EXPECT_EQ(targets->table, c.table) << c.sql;
    std::vector<std::string> columns;
    // `target` has one index into `columns` per `?`, negative for none. Several may point to the
    // same column, as in an insert of two rows, where the names repeat for the second row. An
    // index out of range makes at() throw, which fails the test.
    for (int t : targets->target)
        columns.push_back(t < 0 ? "" : targets->columns.at(static_cast<std::size_t>(t)));
    EXPECT_EQ(columns, c.columns) << c.sql;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WriteTargetsTest,
    ::testing::Values(
        TargetCase{"INSERT INTO `venda` (`HORA`,`CODEMP`) VALUES (?,?),(?,?)",
                   {"venda"},
                   {"HORA", "CODEMP", "HORA", "CODEMP"}},
        // Values inside expressions, literals and conditions meet no column of their own.
        TargetCase{"insert into cliente (CODICLI, TIPO, NOME) values (?, 'a?b', CONCAT('x', ?))",
                   {"cliente"},
                   {"CODICLI", ""}},
        TargetCase{"INSERT IGNORE INTO db.t (a, t.b) VALUE (?, ?) ON DUPLICATE KEY UPDATE "
                   "b = ?, c = IF(?, ?, c), t.d = ?",
                   {"db", "t"},
                   {"a", "b", "b", "", "", "d"}},
        TargetCase{"REPLACE t SET a = ?, `we``ird` = ?", {"t"}, {"a", "we`ird"}},
        TargetCase{"UPDATE caixamov SET DATFEC = ?, HORFEC = IF(?, ?, HORFEC), USUFEC = ? "
                   "WHERE ID = ? AND CODFIL = ?",
                   {"caixamov"},
                   {"DATFEC", "", "", "USUFEC", "", ""}},
        TargetCase{"UPDATE vendasprod A SET A.CANCELADO = ?, B.X = ?, Y = (SELECT ? FROM z) "
                   "WHERE A.ID = ? -- ?\n",
                   {"vendasprod"},
                   {"CANCELADO", "", "", ""}},
        TargetCase{"UPDATE a JOIN b ON a.x = b.x SET a.y = ?", {}, {}},
        TargetCase{"UPDATE a, b SET a.y = ?", {}, {}},
        TargetCase{"INSERT INTO t VALUES (?, ?)", {}, {}},
        TargetCase{"INSERT INTO t (a) SELECT ? FROM u", {}, {}},
        TargetCase{"SELECT * FROM t WHERE a = ?", {}, {}},
        TargetCase{"DELETE FROM t WHERE a = ?", {}, {}},
        TargetCase{"UPDATE t SET a = a + 1 WHERE b = ?", {}, {}}));

}  // namespace
}  // namespace quorvi::db
