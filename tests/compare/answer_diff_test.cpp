// Answers compared by meaning: the same datasets in any layout are equal, one changed cell is
// one difference named by its column, and the rules for numbers and row order hold.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compare/answer_diff.h"
#include "dataset/dataset_list.h"

namespace quorvi::test {
namespace {

using compare::AnswerView;
using compare::compare_answers;
using dataset::DataType;
using dataset::JsonLayout;

// The kind decides which member is read: Int and Money share i, Double uses d, Text uses s. A
// default Cell{} is Null, which the null case below relies on.
struct Cell {
    enum { Null, Int, Double, Money, Text } kind = Null;
    std::int64_t i = 0;
    double d = 0;
    std::string s;
};
Cell i(std::int64_t v) {
    return {Cell::Int, v, 0, {}};
}
Cell d(double v) {
    return {Cell::Double, 0, v, {}};
}
// Units are ten-thousandths: 15000 is 1.5 and 9900 is 0.99.
Cell money(std::int64_t units) {
    return {Cell::Money, units, 0, {}};
}
Cell t(std::string v) {
    return {Cell::Text, 0, 0, std::move(v)};
}

// Cells belong to columns by position alone. The writer call is picked by the cell's kind, not the
// column's type, so each cell has to suit its column.
struct Table {
    std::vector<std::pair<std::string, DataType>> columns;
    std::vector<std::vector<Cell>> rows;
};

// {"result":[<a list of one dataset "Q">]} in `layout`.
std::string answer(const Table& table, JsonLayout layout = JsonLayout::Berlin,
                   const std::string& name = "Q") {
    std::vector<dataset::Column> columns;
    for (const auto& [n, type] : table.columns) {
        dataset::Column c;
        c.name = n;
        c.type = type;
        // Only text columns are given a size; the others keep the default of dataset::Column.
        if (type == DataType::WideString) c.size = 40;
        columns.push_back(c);
    }
    std::string out = "{\"result\":[";
    // The writer appends to out itself, so the opening text has to be there before it, and
    // finish() has to run before the closing brackets are added.
    dataset::DatasetListWriter list(out, dataset::ListKind::DataSets, layout);
    auto& w = list.begin_dataset(name, columns);
    for (const auto& row : table.rows) {
        w.row();
        for (const auto& c : row) {
            switch (c.kind) {
                case Cell::Null:
                    w.null();
                    break;
                case Cell::Int:
                    w.int64(c.i);
                    break;
                case Cell::Double:
                    w.float64(c.d);
                    break;
                case Cell::Money:
                    w.currency_units(c.i);
                    break;
                case Cell::Text:
                    w.text(c.s);
                    break;
            }
        }
        w.end_row();
    }
    list.end_dataset();
    list.finish();
    return out + "]}";
}

// The base that the cases alter. Positions count from zero: row 1, column 2 is the price of the
// second product.
const Table kPrices = {
    {{"ID", DataType::Int32},
     {"NOME", DataType::WideString},
     {"PRECO", DataType::Currency},
     {"PESO", DataType::Double}},
    {{i(1), t("Caneta"), money(15000), d(0.1)}, {i(2), t("Lápis"), money(9900), d(0.3)}}};

// Takes the table by value, so kPrices stays as it is for the next case. Row and column must
// exist, as nothing checks them.
Table with(Table base, std::size_t row, std::size_t column, Cell c) {
    base.rows[row][column] = std::move(c);
    return base;
}

// Keeps the order of the comparison's own container, so expected lists must follow it: PESO stands
// before PRECO, though the columns stand the other way round.
std::vector<std::string> fields(const compare::Comparison& c) {
    return {c.fields.begin(), c.fields.end()};
}

TEST(AnswerDiff, ComparesByMeaning) {
    Table swapped = kPrices;
    std::swap(swapped.rows[0], swapped.rows[1]);
    Table retyped = kPrices;
    // Only the declared type changes; the cells are still written by int64(), so the difference
    // falls on the columns and not on ID.
    retyped.columns[0].second = DataType::Int64;
    struct Case {
        const char* what;
        std::string primary, candidate;
        std::vector<std::string> fields;
        bool unordered = false;
    };
    // Some values sit on a limit. 0.1 + 1e-17 lands on the double next to 0.1 and must count as
    // equal, while 0.1000001 must not. 9007199254740993 is 2^53 + 1, which no double holds: read
    // as doubles, the two integers would look the same. The row added in "a row more" repeats the
    // second, so only the count tells the answers apart.
    const Case cases[] = {
        {"the same rows in another layout",
         answer(kPrices, JsonLayout::Berlin),
         answer(kPrices, JsonLayout::Plain),
         {}},
        {"the same rows, modern layout", answer(kPrices), answer(kPrices, JsonLayout::Modern), {}},
        {"a changed price",
         answer(kPrices),
         answer(with(kPrices, 1, 2, money(9901))),
         {"result[0].Q.PRECO"}},
        {"a changed name",
         answer(kPrices),
         answer(with(kPrices, 0, 1, t("Caneta azul"))),
         {"result[0].Q.NOME"}},
        {"a null for a value",
         answer(kPrices),
         answer(with(kPrices, 0, 1, Cell{})),
         {"result[0].Q.NOME"}},
        {"a float within its rounding",
         answer(kPrices),
         answer(with(kPrices, 0, 3, d(0.1 + 1e-17))),
         {}},
        {"a float beyond it",
         answer(kPrices),
         answer(with(kPrices, 0, 3, d(0.1000001))),
         {"result[0].Q.PESO"}},
        {"rows in another order",
         answer(kPrices),
         answer(swapped),
         {"result[0].Q.ID", "result[0].Q.NOME", "result[0].Q.PESO", "result[0].Q.PRECO"}},
        {"rows in another order, where order means nothing",
         answer(kPrices),
         answer(swapped),
         {},
         true},
        {"a column of another type", answer(kPrices), answer(retyped), {"result[0].Q.columns"}},
        {"a dataset of another name",
         answer(kPrices),
         answer(kPrices, JsonLayout::Berlin, "R"),
         {"result[0].datasets"}},
        {"a row more",
         answer(kPrices),
         answer(Table{kPrices.columns, {kPrices.rows[0], kPrices.rows[1], kPrices.rows[1]}}),
         {"result[0].Q.rows"}},
        {"scalars", R"({"result":[12,"a",true,1.5]})", R"({"result":[12,"a",true,1.5]})", {}},
        {"an integer is exact",
         R"({"result":[9007199254740993]})",
         R"({"result":[9007199254740992]})",
         {"result[0]"}},
        {"an error for a result",
         R"({"result":["Registro Atualizado"]})",
         R"({"error":"Table 'x' doesn't exist"})",
         {"answer.error", "answer.result"}},
        {"another error text", R"({"error":"a"})", R"({"error":"b"})", {"answer.error"}},
    };
    for (const auto& c : cases) {
        compare::CompareRules rules;
        // The swapped rows run under both settings: four fields differ when order counts, none
        // when it does not.
        rules.rows_unordered = c.unordered;
        const auto r = compare_answers({200, c.primary}, {200, c.candidate}, rules);
        // EXPECT lets the remaining cases run after a failure, and the text names the one that
        // failed.
        EXPECT_EQ(fields(r), c.fields) << c.what;
    }
}

// Rows are named from one, so index 1 is reported as "row 2". Amounts appear as decimals without
// trailing zeros: 9900 units as 0.99, 9901 as 0.9901.
TEST(AnswerDiff, NamesThePlaceAndBothValuesAndHidesPasswords) {
    const auto r =
        compare_answers({200, answer(kPrices)}, {200, answer(with(kPrices, 1, 2, money(9901)))});
    // ASSERT, because the lines below index the first difference.
    ASSERT_EQ(r.differences.size(), 1u);
    EXPECT_EQ(r.differences[0].where, "row 2");
    EXPECT_EQ(r.differences[0].primary, "0.99");
    EXPECT_EQ(r.differences[0].candidate, "0.9901");

    // A changed password must still be reported under its field, but with both values masked.
    // LOGIN stays equal, so SENHA is the single difference.
    const Table users = {{{"LOGIN", DataType::WideString}, {"SENHA", DataType::WideString}},
                         {{t("ana"), t("segredo")}}};
    const auto s =
        compare_answers({200, answer(users)}, {200, answer(with(users, 0, 1, t("outro")))});
    ASSERT_EQ(s.differences.size(), 1u);
    EXPECT_EQ(s.differences[0].field, "result[0].Q.SENHA");
    EXPECT_EQ(s.differences[0].primary, "***");
    EXPECT_EQ(s.differences[0].candidate, "***");

    // The bodies are the same, so the status alone makes the difference.
    const auto status = compare_answers({200, R"({"result":[1]})"}, {500, R"({"result":[1]})"});
    EXPECT_EQ(fields(status), std::vector<std::string>{"status"});
}

// A result or an error member marks a method's answer, even when the result list is empty. Being a
// JSON object is not enough, as the last line shows.
TEST(AnswerDiff, TellsMethodAnswersFromOtherPages) {
    EXPECT_TRUE(compare::is_method_answer(R"({"result":[]})"));
    EXPECT_TRUE(compare::is_method_answer(R"({"error":"x"})"));
    EXPECT_FALSE(compare::is_method_answer("<html>502 Bad Gateway</html>"));
    EXPECT_FALSE(compare::is_method_answer(R"({"other":1})"));
}

}  // namespace
}  // namespace quorvi::test
