// The batch engine's variants that domain methods declare: keys numbered by the server, and
// writes of two lists that must each hold one dataset.
#include <gtest/gtest.h>

#include <future>
#include <set>

#include "module_fixture.h"

namespace quorvi::test {
namespace {

using dataset::DataType;
using db::BindingType;

constexpr const char* kTsm = "/datasnap/rest/TSM/";

const std::vector<ColumnDef> kColumns = {{"CODIGO", DataType::Int32},
                                         {"NOME", DataType::AnsiString, 40}};

class BatchVariants : public ServerFixture {
  protected:
    void SetUp() override {
        ServerFixture::SetUp();
        for (const char* t : {"variant_head", "variant_item"}) {
            sql().execute(std::string("CREATE TABLE IF NOT EXISTS ") + t +
                          " (CODIGO INT NOT NULL PRIMARY KEY, NOME VARCHAR(40) NOT NULL)");
            sql().execute(std::string("DELETE FROM ") + t);
        }
    }

    void declare(module::Module& m) override {
        m.batch("TestNumbered",
                {.table = "variant_head",
                 .key = {"CODIGO"},
                 .columns = {{"CODIGO", BindingType::Integer}, {"NOME", BindingType::Text}},
                 .computed_key = "CODIGO"});
        m.recording("TestTwoLists",
                    {{"Tipo", module::ParamType::String},
                     {"dsHead", module::ParamType::DataSets},
                     {"dsItem", module::ParamType::DataSets}},
                    [](module::Call& c) {
                        const auto& head = module::single_dataset(c, "dsHead");
                        const auto& item = module::single_dataset(c, "dsItem");
                        const auto tipo = c.args().text("Tipo");
                        module::apply_batch(c, plain("variant_head"), tipo, head);
                        module::apply_batch(c, plain("variant_item"), tipo, item);
                    });
    }

    static module::BatchSpec plain(std::string table) {
        return {.table = std::move(table),
                .key = {"CODIGO"},
                .columns = {{"CODIGO", BindingType::Integer}, {"NOME", BindingType::Text}}};
    }

    std::string result_of(HttpClient& c, const std::string& method, const std::string& body) {
        auto r = c.request("POST", kTsm + ("%22" + method + "%22/"), body);
        EXPECT_EQ(r.status, 200u) << r.body;
        return nlohmann::json::parse(r.body)["result"][0].get<std::string>();
    }

    std::vector<std::int64_t> keys(const char* table) {
        std::vector<std::int64_t> out;
        for (const auto& row :
             sql().fetch_all(std::string("SELECT CODIGO FROM ") + table + " ORDER BY CODIGO").rows)
            out.push_back(*row[0].get_if<std::int64_t>());
        return out;
    }
};

TEST_F(BatchVariants, NewRowsAreNumberedAfterTheHighestKeyWhateverTheyCarry) {
    sql().execute("INSERT INTO variant_head VALUES (12, 'doze'), (3, 'tres')");
    HttpClient c(port_);
    EXPECT_EQ(result_of(c, "TestNumbered",
                        tipo_and_list("I", dataset_list_json(kColumns, {{"999", "a"}, {"", "b"}}))),
              "Registro Atualizado");
    EXPECT_EQ(keys("variant_head"), (std::vector<std::int64_t>{3, 12, 13, 14}));
    EXPECT_EQ(sql().scalar("SELECT NOME FROM variant_head WHERE CODIGO = 14"), db::Value("b"));

    // Updates and deletes still find their rows by the received key.
    EXPECT_EQ(result_of(c, "TestNumbered",
                        tipo_and_list("A", dataset_list_json(kColumns, {{"13", "treze"}}))),
              "Registro Atualizado");
    EXPECT_EQ(sql().scalar("SELECT NOME FROM variant_head WHERE CODIGO = 13"), db::Value("treze"));
    EXPECT_EQ(
        result_of(c, "TestNumbered", tipo_and_list("D", dataset_list_json(kColumns, {{"3", ""}}))),
        "Registro Atualizado");
    EXPECT_EQ(keys("variant_head"), (std::vector<std::int64_t>{12, 13, 14}));
}

TEST_F(BatchVariants, ConcurrentCallsNeverComputeTheSameKey) {
    constexpr int kCalls = 8;
    constexpr int kRows = 5;
    std::vector<std::vector<std::string>> rows(kRows, {"", "x"});
    const auto body = tipo_and_list("I", dataset_list_json(kColumns, rows));
    std::vector<std::future<std::string>> calls;
    for (int i = 0; i < kCalls; ++i) {
        calls.push_back(std::async(std::launch::async, [&] {
            HttpClient c(port_);
            return result_of(c, "TestNumbered", body);
        }));
    }
    for (auto& f : calls) EXPECT_EQ(f.get(), "Registro Atualizado");
    const auto stored = keys("variant_head");
    ASSERT_EQ(stored.size(), std::size_t{kCalls * kRows});
    EXPECT_EQ(stored.front(), 1);
    EXPECT_EQ(stored.back(), kCalls * kRows);
}

TEST_F(BatchVariants, TwoListsAreBothCheckedBeforeEitherIsWritten) {
    HttpClient c(port_);
    const auto one = dataset_list_json(kColumns, {{"1", "um"}});
    const auto two = dataset_list_json(kColumns, {{"2", "dois"}}, dataset::JsonLayout::Berlin, 2);
    auto body = [](const std::string& tipo, const std::string& a, const std::string& b) {
        return R"({"_parameters":[")" + tipo + "\"," + a + "," + b + "]}";
    };
    EXPECT_TRUE(result_of(c, "TestTwoLists", body("I", one, two))
                    .starts_with("Assertion failure (batch_engine.cpp, line "));
    EXPECT_TRUE(keys("variant_head").empty());

    EXPECT_EQ(result_of(c, "TestTwoLists", body("I", one, one)), "Registro Atualizado");
    EXPECT_EQ(keys("variant_head"), std::vector<std::int64_t>{1});
    EXPECT_EQ(keys("variant_item"), std::vector<std::int64_t>{1});

    // The second list fails on a duplicate key: the first stays applied, the answer is the
    // database's message.
    EXPECT_TRUE(
        result_of(c, "TestTwoLists", body("I", dataset_list_json(kColumns, {{"5", "cinco"}}), one))
            .starts_with("Duplicate entry"));
    EXPECT_EQ(keys("variant_head"), (std::vector<std::int64_t>{1, 5}));
}

}  // namespace
}  // namespace quorvi::test
