#include "received_rows.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "dataset/dataset_list.h"
#include "module_fixture.h"

namespace quorvi::module {
namespace {

using dataset::DataType;
using BT = db::BindingType;

// Names alike in length and first bytes, and a name given twice (the first one counts), are
// found as the dataset names them, whatever the case of the binding.
TEST(RowReader, FindsEachColumnByItsWholeNameCaseAside) {
    const std::vector<test::ColumnDef> columns = {
        {"DESCONTO1", DataType::WideString, 10}, {"DESCONTO2", DataType::WideString, 10},
        {"Desconto", DataType::WideString, 10},  {"VALOR", DataType::WideString, 10},
        {"valor", DataType::WideString, 10},     {"DESCONTO3", DataType::WideString, 10},
    };
    const auto json = nlohmann::ordered_json::parse(
        test::dataset_list_json(columns, {{"a", "b", "c", "d", "e", "f"}}));
    const auto datasets = dataset::decode_datasets(dataset::read_dataset_list(json));
    const Bindings bindings = {{"desconto2", BT::Text}, {"DESCONTO3", BT::Text},
                               {"DESCONTO", BT::Text},  {"Valor", BT::Text},
                               {"desconto1", BT::Text}, {"DESCONTO4", BT::Text}};
    const RowReader read(nullptr, datasets.at(0), std::span<const Binding>(bindings).first(5));
    const RowValues row = read(0);
    EXPECT_EQ(row.text("desconto2"), "b");
    EXPECT_EQ(row.text("DESCONTO3"), "f");
    EXPECT_EQ(row.text("DESCONTO"), "c");
    EXPECT_EQ(row.text("Valor"), "d");
    EXPECT_EQ(row.text("desconto1"), "a");
    const RowReader missing(nullptr, datasets.at(0), bindings);
    EXPECT_THROW(missing(0), db::Error);
}

}  // namespace
}  // namespace quorvi::module
