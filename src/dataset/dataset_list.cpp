/*
 * Writes and reads JSON lists of named, Base64-encoded datasets in three layouts. On the writing
 * side the constructor appends the opening, open_item and close_item wrap each value, and finish()
 * appends the closing brackets. All of it goes to the end of one shared string, so the calls must
 * come in that order and nothing else may append to the string meanwhile. On the reading side
 * read_list collects names and views of the encoded texts from the parsed JSON, and
 * decode_datasets turns those into Dataset objects.
 */
#include "dataset/dataset_list.h"

#include <nlohmann/json.hpp>

#include "dataset/stream_reader.h"
#include "text/json_string.h"
#include "text/utf8.h"

namespace quorvi::dataset {
namespace {

constexpr std::string_view max_capacity = "2147483647";

// Opens a reflected string object, up to where its text goes.
void open_string_object(std::string& out, JsonLayout layout, std::size_t& next_id) {
    // Takes one id for the string object and, in the berlin layout, a second for its builder,
    // advancing `next_id` past both. The output stops where the quoted text must follow;
    // close_string_object then has to be called with the same layout.
    out += R"({"type":"System.JSON.TJSONString","id":)";
    out += std::to_string(next_id++);
    out += R"(,"fields":{)";
    if (layout == JsonLayout::Berlin) {
        out += R"("FStrBuffer":{"type":"System.SysUtils.TStringBuilder","id":)";
        out += std::to_string(next_id++);
        out += R"(,"fields":{"FData":)";
    } else {
        out += R"("FValue":)";
    }
}

// `utf16_length` counts the UTF-16 units of the text before JSON escaping. Only the berlin layout
// writes it; the other branch ignores it.
void close_string_object(std::string& out, JsonLayout layout, std::size_t utf16_length) {
    if (layout == JsonLayout::Berlin) {
        out += R"(,"FLength":)";
        out += std::to_string(utf16_length);
        out += R"(,"FMaxCapacity":)";
        out += max_capacity;
        out += R"(}},"FOwned":true}})";
    } else {
        out += R"(,"FIsNull":false,"FOwned":true}})";
    }
}

// Ids: the list is 1 and its JSON object 2; each pair then takes the next ids for itself,
// its name and its value, plus a builder for each string in the berlin layout.
std::size_t first_pair_id(JsonLayout layout, std::size_t k) {
    // In the berlin layout the first pair is 3, its name 4 with builder 5, its value 6 with
    // builder 7, so the next pair starts at 3 + 1 * 5 = 8. In the modern layout it starts at 6.
    // This must stay in step with the ids open_item hands out.
    return 3 + k * (layout == JsonLayout::Berlin ? 5 : 3);
}

[[noreturn]] void bad_list(const std::string& what) {
    throw FormatError("invalid dataset list: " + what);
}

template <class Json>
const Json* member(const Json& o, const char* name) {
    // Returning null for a non-object as well as for a missing name lets callers descend step by
    // step with a single null check. The result points into `o`.
    if (!o.is_object()) return nullptr;
    auto it = o.find(name);
    return it == o.end() ? nullptr : &*it;
}

bool ends_with(std::string_view s, std::string_view suffix) {
    // The size test comes first because the subtraction would wrap for a string shorter than the
    // suffix.
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// The text of a reflected TJSONString; nothing when the object is another kind of JSON
// value (a number, a null) or a null string.
template <class Json>
std::optional<std::string_view> string_object(const Json& o, std::optional<JsonLayout>& layout) {
    if (!o.is_object()) return std::nullopt;
    // A missing "type" is accepted; only one that is present and names another class rules the
    // object out.
    if (const auto* type = member(o, "type")) {
        if (!type->is_string() ||
            !ends_with(type->template get_ref<const std::string&>(), ".TJSONString")) {
            return std::nullopt;
        }
    }
    const auto* fields = member(o, "fields");
    if (fields == nullptr) return std::nullopt;
    // An "FStrBuffer" settles the matter: if no text is found inside it, "FValue" is not tried.
    // The layout is set only while still unknown, so the first string recognised decides it for
    // the whole list.
    if (const auto* buffer = member(*fields, "FStrBuffer")) {
        const auto* data = member(*buffer, "fields");
        data = data != nullptr ? member(*data, "FData") : nullptr;
        if (data == nullptr || !data->is_string()) return std::nullopt;
        if (!layout) layout = JsonLayout::Berlin;
        return std::string_view(data->template get_ref<const std::string&>());
    }
    if (const auto* value = member(*fields, "FValue")) {
        // A null string may still carry a text in "FValue", so the flag is checked before that
        // text is used.
        const auto* is_null = member(*fields, "FIsNull");
        if (!value->is_string() ||
            (is_null != nullptr && is_null->is_boolean() && is_null->template get<bool>())) {
            return std::nullopt;
        }
        if (!layout) layout = JsonLayout::Modern;
        return std::string_view(value->template get_ref<const std::string&>());
    }
    return std::nullopt;
}

}  // namespace

std::string_view layout_name(JsonLayout l) {
    switch (l) {
        case JsonLayout::Berlin:
            return "berlin";
        case JsonLayout::Modern:
            return "modern";
        case JsonLayout::Plain:
            return "plain";
    }
    return "";
}

std::optional<JsonLayout> layout_from_name(std::string_view name) {
    // Compares with layout_name(), so both directions share one spelling; the match is exact and
    // case-sensitive.
    for (JsonLayout l : {JsonLayout::Berlin, JsonLayout::Modern, JsonLayout::Plain}) {
        if (layout_name(l) == name) return l;
    }
    return std::nullopt;
}

std::string_view list_class_name(ListKind k) {
    return k == ListKind::Deltas ? "Data.FireDACJSONReflect.TFDJSONDeltas"
                                 : "Data.FireDACJSONReflect.TFDJSONDataSets";
}

// Writes the opening at once, after whatever `out` already holds. The string is kept by reference
// and must outlive the writer.
DatasetListWriter::DatasetListWriter(std::string& out, ListKind kind, JsonLayout layout)
    : out_(out), kind_(kind), layout_(layout) {
    out_ += R"({"type":")";
    out_ += list_class_name(kind_);
    out_ += R"(","id":1,"fields":{"FDataSets":{)";
    if (layout_ != JsonLayout::Plain) {
        out_ += R"("type":"System.JSON.TJSONObject","id":2,"fields":{"FMembers":[)";
    }
}

// Does not close the list: without a call to finish() the JSON text stays incomplete.
DatasetListWriter::~DatasetListWriter() = default;

// Appends everything up to and including the opening quote of the value. The caller adds the
// escaped text, then calls close_item().
void DatasetListWriter::open_item(std::string_view name) {
    if (finished_) throw WriteError("the dataset list is finished");
    // The open stream writes into the same string, so another item would end up in the middle of
    // its value.
    if (stream_) throw WriteError("a dataset of the list is still open");
    if (count_ > 0) out_.push_back(',');
    if (layout_ == JsonLayout::Plain) {
        quorvi::text::append_json_string(out_, name);
        out_ += R"(:")";
        return;
    }
    // `id` is passed by reference through both string objects, so pair, name and value get
    // consecutive ids in the order they are written.
    std::size_t id = first_pair_id(layout_, count_);
    out_ += R"({"type":"System.JSON.TJSONPair","id":)";
    out_ += std::to_string(id++);
    out_ += R"(,"fields":{"FJsonString":)";
    open_string_object(out_, layout_, id);
    quorvi::text::append_json_string(out_, name);
    close_string_object(out_, layout_, quorvi::text::utf16_length(name));
    out_ += R"(,"FJsonValue":)";
    open_string_object(out_, layout_, id);
    out_.push_back('"');
}

// `value_chars` is the length of the value's text, needed only now because a streamed dataset's
// length is unknown when its item is opened.
void DatasetListWriter::close_item(std::size_t value_chars) {
    out_.push_back('"');
    if (layout_ != JsonLayout::Plain) {
        close_string_object(out_, layout_, value_chars);
        out_ += R"(,"FOwned":true}})";
    }
    // Counted last: while the item is being written, `count_` is still its zero-based position,
    // which the comma and the ids depend on.
    ++count_;
}

StreamWriter& DatasetListWriter::begin_dataset(std::string_view name, std::vector<Column> columns,
                                               WriteOptions options) {
    // Must precede emplace(): it refuses to run while `stream_` is set, and the stream's text
    // belongs after the quote it writes.
    open_item(name);
    if (options.table_name.empty()) options.table_name = name;
    stream_.emplace(out_, StreamEncoding::Base64InJson, std::move(columns), std::move(options));
    return *stream_;
}

void DatasetListWriter::end_dataset() {
    if (!stream_) throw WriteError("end_dataset() without begin_dataset()");
    // The stream is finished before its length is read, and the length is read before reset()
    // destroys the writer. The reference from begin_dataset() is invalid from then on.
    stream_->finish();
    const std::size_t chars = stream_->encoded_chars();
    stream_.reset();
    close_item(chars);
}

void DatasetListWriter::add_encoded(std::string_view name, std::string_view base64_text) {
    open_item(name);
    // open_item() has already written the opening quote, so only the escaped characters are added
    // here. The length below is that of the unescaped text.
    quorvi::text::append_json_escaped(out_, base64_text);
    close_item(quorvi::text::utf16_length(base64_text));
}

void DatasetListWriter::finish() {
    if (finished_) return;
    if (stream_) throw WriteError("a dataset of the list is still open");
    // The plain layout closes "FDataSets", the outer "fields" and the list. The reflected ones
    // first close the member array and the JSON object's own "fields", hence one more brace.
    out_ += layout_ == JsonLayout::Plain ? "}}}" : R"(],"FOwned":true}}}})";
    finished_ = true;
}

void append_dataset_list(std::string& out, ListKind kind, JsonLayout layout,
                         const std::vector<EncodedDataset>& items) {
    DatasetListWriter w(out, kind, layout);
    // The items are views and must not point into `out`, which may reallocate as it grows.
    for (const EncodedDataset& item : items) w.add_encoded(item.name, item.base64_text);
    w.finish();
}

namespace {

// A template because nlohmann::json and ordered_json are distinct types. A list without a "type"
// is read as ListKind::DataSets.
template <class Json>
DatasetList read_list(const Json& value, const Limits& limits) {
    if (!value.is_object()) bad_list("a JSON object was expected");
    DatasetList list;
    if (const auto* type = member(value, "type")) {
        if (!type->is_string()) bad_list("its \"type\" is not a text");
        const std::string& t = type->template get_ref<const std::string&>();
        if (ends_with(t, "TFDJSONDeltas")) {
            list.kind = ListKind::Deltas;
        } else if (!ends_with(t, "TFDJSONDataSets")) {
            bad_list("an object of class \"" + t + "\" is not a dataset list");
        }
    }
    const Json* fields = member(value, "fields");
    // "FDataSets" is looked up directly in `value` when there is no "fields" member.
    const Json* sets = member(fields != nullptr ? *fields : value, "FDataSets");
    if (sets == nullptr || !sets->is_object()) bad_list("it has no \"FDataSets\" object");

    auto add = [&](std::string name, std::string_view text) {
        // Checked before adding, so exactly `max_datasets` entries are still accepted. Skipped
        // members do not count.
        if (list.items.size() >= limits.max_datasets) {
            bad_list("more than " + std::to_string(limits.max_datasets) + " datasets");
        }
        list.items.push_back({std::move(name), text});
    };

    const Json* reflected = member(*sets, "fields");
    const Json* members = reflected != nullptr ? member(*reflected, "FMembers") : nullptr;
    // Without an "FMembers" array the object is taken as plain, so a plain dataset that happens to
    // be named "fields" is still read as a dataset.
    if (members == nullptr || !members->is_array()) {
        // The plain layout: one member per dataset.
        list.layout = JsonLayout::Plain;
        for (const auto& [name, v] : sets->items()) {
            if (v.is_string()) add(name, v.template get_ref<const std::string&>());
        }
        return list;
    }
    std::size_t k = 0;
    for (const Json& pair : *members) {
        ++k;
        const Json* pf = member(pair, "fields");
        const Json* key = pf != nullptr ? member(*pf, "FJsonString") : nullptr;
        const Json* val = pf != nullptr ? member(*pf, "FJsonValue") : nullptr;
        if (key == nullptr || val == nullptr) {
            bad_list("member " + std::to_string(k) + " is not a name/value pair");
        }
        std::optional<JsonLayout> layout = list.layout;
        const auto name = string_object(*key, layout);
        // A name must be a text, whereas a value that is not one only drops its member. The layout
        // is recorded either way.
        if (!name) bad_list("the name of member " + std::to_string(k) + " is not a text");
        const auto text = string_object(*val, layout);
        list.layout = layout;
        if (text) add(std::string(*name), *text);
    }
    return list;
}

}  // namespace

DatasetList read_dataset_list(const nlohmann::json& value, const Limits& limits) {
    return read_list(value, limits);
}

DatasetList read_dataset_list(const nlohmann::ordered_json& value, const Limits& limits) {
    return read_list(value, limits);
}

std::vector<Dataset> decode_datasets(const DatasetList& list, const Limits& limits) {
    std::vector<Dataset> out;
    out.reserve(list.items.size());
    for (std::size_t i = 0; i < list.items.size(); ++i) {
        // Stops at the first entry that fails. Only FormatError gets the entry's number and name
        // added; other exceptions pass unchanged. The number is the position in `list.items`, so
        // members skipped while reading are not counted.
        try {
            out.push_back(decode_dataset(list.items[i].base64_text, limits));
        } catch (const FormatError& e) {
            throw FormatError("dataset " + std::to_string(i + 1) + " (\"" + list.items[i].name +
                              "\"): " + e.what());
        }
    }
    return out;
}

}  // namespace quorvi::dataset
