/*
 * Empties tables for the tests and builds a client-side column list from the database's own
 * schema, so tests can send rows without spelling out each table's layout.
 */
#include "finance_fixture.h"

namespace quorvi::test {

void FinanceTest::clear(const std::vector<std::string>& tables) {
    for (const auto& t : tables) sql().execute("DELETE FROM " + t);
}

std::vector<ColumnDef> FinanceTest::columns_of(const std::string& table,
                                               const std::set<std::string>& skip) {
    using dataset::DataType;
    std::vector<ColumnDef> out;
    const auto result = sql().fetch_all(
        "SELECT COLUMN_NAME, DATA_TYPE, CAST(COALESCE(CHARACTER_MAXIMUM_LENGTH, 0) AS SIGNED) "
        "FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = :t "
        "ORDER BY ORDINAL_POSITION",
        {{"t", table}});
    // A table name the schema does not know gives no rows and so an empty list, not an error.
    for (const auto& r : result.rows) {
        const std::string name = r[0].to_string();
        if (skip.contains(name)) continue;
        const std::string type = r[1].to_string();
        DataType t = DataType::AnsiString;
        // A type not tested here stays AnsiString, so varchar and char need no case of their own.
        if (type == "int" || type == "bigint") t = DataType::Int32;
        if (type == "double") t = DataType::Double;
        if (type == "decimal") t = DataType::Currency;
        if (type == "date" || type == "datetime") t = DataType::DateTime;
        // Only text keeps a length; the other types get 0.
        const int size = t == DataType::AnsiString ? static_cast<int>(r[2].int64_or(0)) : 0;
        out.push_back({name, t, size});
    }
    return out;
}

}  // namespace quorvi::test
