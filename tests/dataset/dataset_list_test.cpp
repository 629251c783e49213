// Dataset lists in JSON: the exact text of the three layouts, escaping, and reading back any
// of them.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "dataset/dataset_codec.h"
#include "dataset/dataset_list.h"
#include "dataset/stream_reader.h"
#include "dataset/zlib_codec.h"
#include "test_util.h"

namespace quorvi::dataset {
namespace {

using test::show;

// Object ids run in document order over the whole tree, the root being 1 and the member object 2.
// A Berlin string is two objects, the string and its builder, so a pair takes five ids: the first
// pair is 3 with its parts at 4 to 7, and the second starts at 8.
TEST(DatasetListText, BerlinLayoutIsTheReflectedObjectTree) {
    std::string out;
    // The first value is 10 characters long: 4 of Base64, CR, LF, and 4 more. FLength counts each
    // line break character once, although the JSON text spells it as a two-character escape.
    append_dataset_list(out, ListKind::DataSets, JsonLayout::Berlin,
                        {{"Produtos", "QUJD\r\nREVG"}, {"Itens", "eA=="}});
    // Builds the expected text of one string object. The caller passes the text already escaped
    // for JSON and its length before escaping, because the two differ as soon as a CR LF occurs.
    auto str = [](int id, int builder, const char* text, int length) {
        return R"({"type":"System.JSON.TJSONString","id":)" + std::to_string(id) +
               R"(,"fields":{"FStrBuffer":{"type":"System.SysUtils.TStringBuilder","id":)" +
               std::to_string(builder) + R"(,"fields":{"FData":")" + text + R"(","FLength":)" +
               std::to_string(length) + R"(,"FMaxCapacity":2147483647}},"FOwned":true}})";
    };
    // The id arithmetic mirrors the order in which the objects appear: pair, name, the name's
    // builder, value, the value's builder.
    auto pair = [&](int id, const char* name, int name_len, const char* value, int value_len) {
        return R"({"type":"System.JSON.TJSONPair","id":)" + std::to_string(id) +
               R"(,"fields":{"FJsonString":)" + str(id + 1, id + 2, name, name_len) +
               R"(,"FJsonValue":)" + str(id + 3, id + 4, value, value_len) + R"(,"FOwned":true}})";
    };
    const std::string expected =
        R"({"type":"Data.FireDACJSONReflect.TFDJSONDataSets","id":1,"fields":{"FDataSets":)"
        R"({"type":"System.JSON.TJSONObject","id":2,"fields":{"FMembers":[)" +
        pair(3, "Produtos", 8, R"(QUJD\r\nREVG)", 10) + "," + pair(8, "Itens", 5, "eA==", 4) +
        R"(],"FOwned":true}}}})";
    EXPECT_EQ(out, expected);
}

TEST(DatasetListText, ModernAndPlainLayoutsAndDeltas) {
    // A Modern string keeps its text in FValue without a builder, so a pair takes three ids: 3 to
    // 5 for "A" and 6 to 8 for "B". The empty value of "B" is still written as a string with
    // FIsNull false, which keeps it apart from a null.
    std::string modern;
    append_dataset_list(modern, ListKind::Deltas, JsonLayout::Modern, {{"A", "eA=="}, {"B", ""}});
    EXPECT_EQ(
        modern,
        R"({"type":"Data.FireDACJSONReflect.TFDJSONDeltas","id":1,"fields":{"FDataSets":)"
        R"({"type":"System.JSON.TJSONObject","id":2,"fields":{"FMembers":[)"
        R"({"type":"System.JSON.TJSONPair","id":3,"fields":{)"
        R"("FJsonString":{"type":"System.JSON.TJSONString","id":4,"fields":{"FValue":"A","FIsNull":false,"FOwned":true}},)"
        R"("FJsonValue":{"type":"System.JSON.TJSONString","id":5,"fields":{"FValue":"eA==","FIsNull":false,"FOwned":true}},)"
        R"("FOwned":true}},)"
        R"({"type":"System.JSON.TJSONPair","id":6,"fields":{)"
        R"("FJsonString":{"type":"System.JSON.TJSONString","id":7,"fields":{"FValue":"B","FIsNull":false,"FOwned":true}},)"
        R"("FJsonValue":{"type":"System.JSON.TJSONString","id":8,"fields":{"FValue":"","FIsNull":false,"FOwned":true}},)"
        R"("FOwned":true}}],"FOwned":true}}}})");

    // In the Plain layout the dataset names become the keys of one object, so no ids follow the
    // root's.
    std::string plain;
    append_dataset_list(plain, ListKind::DataSets, JsonLayout::Plain, {{"Q", "eA==\r\nQQ=="}});
    EXPECT_EQ(plain,
              R"({"type":"Data.FireDACJSONReflect.TFDJSONDataSets","id":1,"fields":{"FDataSets":)"
              R"({"Q":"eA==\r\nQQ=="}}})");

    // With no members there is nothing to tell the layouts apart by, so reading back gives no
    // layout at all instead of a guess.
    std::string empty;
    append_dataset_list(empty, ListKind::DataSets, JsonLayout::Berlin, {});
    EXPECT_NE(empty.find(R"("FMembers":[],"FOwned":true)"), std::string::npos);
    EXPECT_FALSE(read_dataset_list(nlohmann::json::parse(empty)).layout.has_value());
}

TEST(DatasetListText, EveryNonAsciiCharacterIsEscaped) {
    // FLength counts UTF-16 units, not bytes or code points: four letters, a tab, the quoted x
    // (3), a backslash, two surrogates for the emoji and one control character make 12.
    std::string out;
    append_dataset_list(out, ListKind::DataSets, JsonLayout::Berlin,
                        {{"Ação\t\"x\"\\\U0001F600\x01", "eA=="}});
    EXPECT_NE(out.find(R"("FData":"A\u00E7\u00E3o\t\"x\"\\\uD83D\uDE00\u0001","FLength":12)"),
              std::string::npos)
        << out;
    for (char c : out) ASSERT_TRUE(static_cast<unsigned char>(c) < 0x80);
    // Reading back must join the surrogate pair again and return the name in UTF-8.
    const auto list = read_dataset_list(nlohmann::json::parse(out));
    EXPECT_EQ(list.items[0].name, "Ação\t\"x\"\\\U0001F600\x01");
}

// Rows written straight into the JSON text, read back from each layout.
TEST(DatasetListRoundTrip, StreamedDatasetsInEachLayout) {
    // The columns stand in the order in which each row below writes its values, the number first
    // and then the text.
    std::vector<Column> cols(2);
    cols[0].name = "ID";
    cols[0].type = DataType::Int32;
    cols[1].name = "NOME";
    cols[1].type = DataType::WideString;
    cols[1].size = 40;
    for (JsonLayout layout : {JsonLayout::Berlin, JsonLayout::Modern, JsonLayout::Plain}) {
        SCOPED_TRACE(std::string(layout_name(layout)));
        // The list is appended behind text that is already in the string, as in a real answer, so
        // the writer must not assume that it starts at position 0.
        std::string out = R"({"result":[)";
        DatasetListWriter list(out, ListKind::DataSets, layout);
        // The returned writer adds its rows to the dataset opened here. end_dataset() must come
        // before the next begin_dataset(), and finish() closes the list before the enclosing
        // brackets are added.
        StreamWriter& q = list.begin_dataset("qryVendas", cols);
        for (int r = 0; r < 3000; ++r) {
            q.row();
            q.int32(r);
            q.text("linha " + std::to_string(r) + " ção");
            q.end_row();
        }
        list.end_dataset();
        // A dataset that is opened and closed without a row must still carry its column list; the
        // row and column counts at the end of the loop check that.
        StreamWriter& empty = list.begin_dataset("Q", cols);
        (void)empty;
        list.end_dataset();
        list.finish();
        out += "]}";
        EXPECT_EQ(list.size(), 2u);

        // Member order matters in the plain layout: an ordered JSON value keeps it.
        const auto json = nlohmann::ordered_json::parse(out);
        const DatasetList read = read_dataset_list(json.at("result").at(0));
        EXPECT_EQ(read.layout, layout);
        ASSERT_EQ(read.items.size(), 2u);
        // These names would expose a lost order: uppercase Q sorts before lowercase q, so a JSON
        // object with sorted keys would give "Q" first.
        EXPECT_EQ(read.items[0].name, "qryVendas");
        EXPECT_EQ(read.items[1].name, "Q");

        // Base64 lines of 76 characters joined by CR LF, none after the last.
        const std::string_view b64 = read.items[0].base64_text;
        // Walks from break to break. Each line that is followed by a CR LF must be exactly 76
        // characters long, and the last holds 1 to 76; a remainder of 0 would mean a break after
        // the last line.
        std::size_t start = 0;
        while (true) {
            const std::size_t br = b64.find("\r\n", start);
            if (br == std::string_view::npos) {
                EXPECT_LE(b64.size() - start, 76u);
                EXPECT_GT(b64.size() - start, 0u);
                break;
            }
            ASSERT_EQ(br - start, 76u);
            start = br + 2;
        }
        // Only Berlin states the length of the text. It must equal the length after JSON
        // unescaping, line breaks included.
        if (layout == JsonLayout::Berlin) {
            const auto& fields = json.at("result").at(0).at("fields").at("FDataSets").at("fields");
            const auto& builder = fields.at("FMembers")
                                      .at(0)
                                      .at("fields")
                                      .at("FJsonValue")
                                      .at("fields")
                                      .at("FStrBuffer")
                                      .at("fields");
            EXPECT_EQ(builder.at("FLength").get<std::size_t>(), b64.size());
        }

        // Decodes both datasets from the text just read. Rows were numbered from 0, so row 2999 is
        // the last of the 3000, and its accented text must survive the trip.
        const std::vector<Dataset> sets = decode_datasets(read);
        EXPECT_EQ(sets[0].table.name, "qryVendas");
        ASSERT_EQ(sets[0].row_count(), 3000u);
        EXPECT_EQ(show(sets[0].row(2999).original()[1]), "linha 2999 ção");
        EXPECT_EQ(sets[1].row_count(), 0u);
        EXPECT_EQ(sets[1].columns.size(), 2u);
    }
}

// The string "t" must be found behind a number, an object and a null. This list has no "type"
// member either, and it is still read.
TEST(DatasetListReading, MembersThatAreNotStringsAreSkipped) {
    const std::string b64 = pack("not read");
    auto plain = nlohmann::json::parse(R"({"fields":{"FDataSets":{"n":5,"o":{},"s":null}}})");
    plain["fields"]["FDataSets"]["t"] = b64;
    const DatasetList p = read_dataset_list(plain);
    ASSERT_EQ(p.items.size(), 1u);
    EXPECT_EQ(p.items[0].name, "t");
    EXPECT_EQ(p.layout, JsonLayout::Plain);

    // The number's FValue is itself a JSON string, so the object's class has to decide, not the
    // look of its value. The second member is of the string class but has FIsNull true, so it is
    // skipped too.
    const auto reflected = nlohmann::json::parse(R"({
      "type":"Data.FireDACJSONReflect.TFDJSONDeltas","id":1,"fields":{"FDataSets":{
        "type":"System.JSON.TJSONObject","id":2,"fields":{"FMembers":[
          {"fields":{"FJsonString":{"fields":{"FValue":"num","FIsNull":false}},
                     "FJsonValue":{"type":"System.JSON.TJSONNumber","fields":{"FValue":"5"}}}},
          {"fields":{"FJsonString":{"fields":{"FValue":"nul","FIsNull":false}},
                     "FJsonValue":{"type":"System.JSON.TJSONString","fields":{"FValue":"","FIsNull":true}}}},
          {"fields":{"FJsonString":{"fields":{"FValue":"ok","FIsNull":false}},
                     "FJsonValue":{"type":"System.JSON.TJSONString","fields":{"FValue":"eA==","FIsNull":false}}}}
        ]}}}})");
    const DatasetList r = read_dataset_list(reflected);
    EXPECT_EQ(r.kind, ListKind::Deltas);
    EXPECT_EQ(r.layout, JsonLayout::Modern);
    ASSERT_EQ(r.items.size(), 1u);
    EXPECT_EQ(r.items[0].name, "ok");
    EXPECT_EQ(r.items[0].base64_text, "eA==");

    // A bare object with FDataSets is read as well.
    const auto bare = nlohmann::json::parse(R"({"FDataSets":{"x":"eA=="}})");
    EXPECT_EQ(read_dataset_list(bare).items.size(), 1u);
}

// Each layout's name must lead back to the same layout, and an unknown name gives an empty result,
// not a default layout.
TEST(DatasetListReading, LayoutNamesOfTheSetting) {
    for (JsonLayout l : {JsonLayout::Berlin, JsonLayout::Modern, JsonLayout::Plain}) {
        EXPECT_EQ(layout_from_name(layout_name(l)), l);
    }
    EXPECT_FALSE(layout_from_name("compact"));
}

}  // namespace
}  // namespace quorvi::dataset
