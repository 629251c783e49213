#include "module/received_rows.h"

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
    std::vector<test::ColumnDef> columns;
    for (const char* name :
         {"DESCONTO1", "DESCONTO2", "Desconto", "VALOR", "valor", "DESCONTO3", "CODIGO", "NOME"})
        columns.push_back({name, DataType::WideString, 10});
    const auto json = nlohmann::ordered_json::parse(
        test::dataset_list_json(columns, {{"a", "b", "c", "d", "e", "f", "g", "h"}}));
    const auto datasets = dataset::decode_datasets(dataset::read_dataset_list(json));
    const Bindings bindings = {{"desconto2", BT::Text}, {"DESCONTO3", BT::Text},
                               {"DESCONTO", BT::Text},  {"Valor", BT::Text},
                               {"desconto1", BT::Text}, {"nome", BT::Text},
                               {"Codigo", BT::Text},    {"DESCONTO4", BT::Text}};
    const std::string expected = "bfcdahg";
    const RowReader read(nullptr, datasets.at(0), std::span<const Binding>(bindings).first(7));
    const RowValues row = read(0);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(bindings[i].column);
        EXPECT_EQ(row.text(bindings[i].column), expected.substr(i, 1));
    }
    const RowReader missing(nullptr, datasets.at(0), bindings);
    EXPECT_THROW(missing(0), db::Error);
}

}  // namespace
}  // namespace quorvi::module
