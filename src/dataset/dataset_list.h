#pragma once

// The dataset list of the wire (TFDJSONDataSets, and TFDJSONDeltas for change sets): a JSON
// object holding (name, Base64(zlib(stream))) pairs, in one of the layouts of layout.h.
// Emitted JSON is pure ASCII: every other character is escaped as \uXXXX.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "dataset/dataset.h"
#include "dataset/layout.h"
#include "dataset/stream_writer.h"
#include "dataset/types.h"

namespace quorvi::dataset {

enum class ListKind : std::uint8_t { DataSets, Deltas };
// "Data.FireDACJSONReflect.TFDJSONDataSets" / "...TFDJSONDeltas"
std::string_view list_class_name(ListKind k);

// Builds a dataset list in place at the end of `out`.
class DatasetListWriter {
  public:
    DatasetListWriter(std::string& out, ListKind kind, JsonLayout layout);
    ~DatasetListWriter();
    DatasetListWriter(const DatasetListWriter&) = delete;
    DatasetListWriter& operator=(const DatasetListWriter&) = delete;

    // A dataset whose stream is written now, straight into the JSON text; rows go to the
    // returned writer, then end_dataset(). The table is named after the dataset unless the
    // options name it.
    StreamWriter& begin_dataset(std::string_view name, std::vector<Column> columns,
                                WriteOptions options = {});
    void end_dataset();

    // A dataset already encoded (Base64, with or without line breaks).
    void add_encoded(std::string_view name, std::string_view base64_text);

    void finish();
    std::size_t size() const { return count_; }

  private:
    void open_item(std::string_view name);
    void close_item(std::size_t value_chars);

    std::string& out_;
    ListKind kind_;
    JsonLayout layout_;
    std::size_t count_ = 0;
    std::optional<StreamWriter> stream_;
    bool finished_ = false;
};

struct EncodedDataset {
    std::string_view name;
    std::string_view base64_text;
};

// The whole list at once.
void append_dataset_list(std::string& out, ListKind kind, JsonLayout layout,
                         const std::vector<EncodedDataset>& items);

struct DatasetListEntry {
    std::string name;
    std::string_view base64_text;  // inside the JSON value given to read_dataset_list
};

struct DatasetList {
    ListKind kind = ListKind::DataSets;
    // The layout it came in; nothing for an empty reflected list (berlin and modern look
    // alike without members).
    std::optional<JsonLayout> layout;
    std::vector<DatasetListEntry> items;
};

// Reads any of the three layouts. Members whose value is not a string are skipped. The
// entries point into `value`, which must outlive them. The plain layout keeps its order only
// in an ordered_json: nlohmann::json sorts object members by name.
DatasetList read_dataset_list(const nlohmann::json& value, const Limits& limits = {});
DatasetList read_dataset_list(const nlohmann::ordered_json& value, const Limits& limits = {});

// Decodes every entry; errors name the entry ("dataset 2 (\"Q\"): ...").
std::vector<Dataset> decode_datasets(const DatasetList& list, const Limits& limits = {});

}  // namespace quorvi::dataset
