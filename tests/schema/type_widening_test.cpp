// Which changes of a column type lose nothing: the upgrade of an older database makes only
// those, and leaves every other difference to a person.
#include <gtest/gtest.h>

#include "schema/type_widening.h"

namespace quorvi::schema {
namespace {

TEST(TypeWidening, WideningIsTheOnlyChangeOffered) {
    struct Case {
        const char* existing;
        const char* ours;
        Fit fit;
    };
    const Case cases[] = {
        {"varchar(20)", "varchar(512)", Fit::Narrower},
        {"varchar(512)", "varchar(60)", Fit::Holds},
        {"char(10)", "varchar(60)", Fit::Narrower},
        {"text", "varchar(512)", Fit::Holds},
        {"varchar(100)", "mediumtext", Fit::Narrower},
        {"int(11)", "bigint(20)", Fit::Narrower},
        {"int(10)", "int(11)", Fit::Holds},  // display width only
        {"bigint(20)", "int(11)", Fit::Holds},
        {"int(10) unsigned", "int(11)", Fit::Other},
        {"decimal(10,2)", "decimal(15,2)", Fit::Narrower},
        {"decimal(17,4)", "decimal(15,2)", Fit::Holds},
        {"decimal(12,4)", "decimal(15,2)", Fit::Other},  // more decimals, fewer whole digits
        {"float", "double", Fit::Narrower},
        {"double", "float", Fit::Holds},
        {"blob", "mediumblob", Fit::Narrower},
        {"datetime", "datetime(3)", Fit::Narrower},
        {"date", "datetime", Fit::Other},
        {"varchar(10)", "int(11)", Fit::Other},
        {"enum('a','b')", "varchar(1)", Fit::Other},
    };
    for (const auto& c : cases)
        EXPECT_EQ(compare_types(c.existing, c.ours), c.fit) << c.existing << " -> " << c.ours;
}

}  // namespace
}  // namespace quorvi::schema
