/*
 * Checks how SQL text with `:name` parameters becomes text with `?` plus a list of names. The
 * first test sends every NamedCase through parse_named_sql and compares both results. Its cases
 * also hold colons that must survive, such as those in quotes, in comments, in `::` or `:=`, and a
 * colon with no name after it. The second test covers text that already contains a `?`.
 */
#include "module/db/named_sql.h"

#include <gtest/gtest.h>

#include "module/db/error.h"

namespace quorvi::db {
namespace {

struct NamedCase {
    const char* text;
    const char* sql;
    // Holds one entry for each `?` put in, in text order, so a repeated name is repeated here:
    // `a=:x OR b=:x AND c=:y` gives x, x, y.
    std::vector<std::string> names;
};

class NamedSqlTest : public ::testing::TestWithParam<NamedCase> {};

TEST_P(NamedSqlTest, TurnsNamesIntoPlaceholders) {
    const NamedCase& c = GetParam();
    NamedSql parsed = parse_named_sql(c.text);
    EXPECT_EQ(parsed.sql, c.sql);
    EXPECT_EQ(parsed.names, c.names);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NamedSqlTest,
    ::testing::Values(
        NamedCase{
            "SELECT * FROM kvtppc WHERE ID = :Pid", "SELECT * FROM kvtppc WHERE ID = ?", {"Pid"}},
        NamedCase{"SELECT 1 WHERE a=:x OR b=:x AND c=:y",
                  "SELECT 1 WHERE a=? OR b=? AND c=?",
                  {"x", "x", "y"}},
        NamedCase{"INSERT INTO t VALUES(:a,:b)", "INSERT INTO t VALUES(?,?)", {"a", "b"}},
        NamedCase{"SELECT ':no', \":no\", `:no` FROM t WHERE c=:yes",
                  "SELECT ':no', \":no\", `:no` FROM t WHERE c=?",
                  {"yes"}},
        NamedCase{R"(SELECT 'it\'s :no', 'a''b :no', "q\":no", `x``:no` , :yes)",
                  R"(SELECT 'it\'s :no', 'a''b :no', "q\":no", `x``:no` , ?)",
                  {"yes"}},
        NamedCase{"SELECT 1 -- :no\n, :a # :no\n, /* :no */ :b",
                  "SELECT 1 -- :no\n, ? # :no\n, /* :no */ ?",
                  {"a", "b"}},
        NamedCase{"SELECT 1--:a", "SELECT 1--?", {"a"}},  // "--" needs a blank to be a comment
        NamedCase{"SET @v := :val", "SET @v := ?", {"val"}},
        NamedCase{"SELECT a::int, '10:30' FROM t", "SELECT a::int, '10:30' FROM t", {}},
        NamedCase{"WHERE ID_FILIAL=:ID_FILIAL2 AND D=:descrição",
                  "WHERE ID_FILIAL=? AND D=?",
                  {"ID_FILIAL2", "descrição"}},
        NamedCase{"SELECT :", "SELECT :", {}},
        NamedCase{"SELECT ': unterminated :a", "SELECT ': unterminated :a", {}},
        NamedCase{"SELECT 1 /* open :a", "SELECT 1 /* open :a", {}}, NamedCase{"", "", {}}));

// A `?` of the caller's own would have no entry in `names`, so values could not be matched to
// placeholders by position. Inside quotes or a comment it is plain text and passes.
TEST(NamedSql, RefusesPositionalPlaceholders) {
    EXPECT_THROW(parse_named_sql("SELECT * FROM t WHERE a = ?"), Error);
    EXPECT_NO_THROW(parse_named_sql("SELECT '?' FROM t -- ?\n"));
}

}  // namespace
}  // namespace quorvi::db
