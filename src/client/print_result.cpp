/*
 * Goes through the elements of a result and prints each in turn. A dataset list is decoded into
 * named datasets and handed to the printer for the chosen format; anything else is printed as a
 * single value. Elements ahead of a list that cannot be decoded are already written when
 * AnswerError is thrown.
 */
#include "client/csv.h"
#include "client/errors.h"
#include "client/printers.h"
#include "dataset/dataset_list.h"

namespace quorvi::client {
namespace {

using Json = nlohmann::ordered_json;

// A string "type" settles the matter alone: an object with some other type is printed as a plain
// value even if it has "fields". Only without it does fields.FDataSets decide.
bool is_dataset_list(const Json& v) {
    if (!v.is_object()) return false;
    if (const auto t = v.find("type"); t != v.end() && t->is_string()) {
        const std::string& type = t->get_ref<const std::string&>();
        return type == dataset::list_class_name(dataset::ListKind::DataSets) ||
               type == dataset::list_class_name(dataset::ListKind::Deltas);
    }
    const auto f = v.find("fields");
    return f != v.end() && f->is_object() && f->contains("FDataSets");
}

std::vector<NamedDataset> decode(const Json& v) {
    try {
        const dataset::DatasetList list = dataset::read_dataset_list(v);
        std::vector<dataset::Dataset> sets = dataset::decode_datasets(list);
        std::vector<NamedDataset> named;
        named.reserve(sets.size());
        for (std::size_t k = 0; k < sets.size(); ++k) {
            // Names and datasets are paired by position, so both sequences must have the same
            // order.
            named.push_back({list.items[k].name, std::move(sets[k])});
        }
        return named;
    } catch (const dataset::Error& e) {
        // main() gives AnswerError status 1; other exceptions reach its general handler and end
        // with 2.
        throw AnswerError(std::string("the answer's dataset list cannot be read: ") + e.what());
    }
}

void print_scalar(const Json& v, OutputFormat format, char separator, std::ostream& out) {
    if (format == OutputFormat::Json) {
        out << v.dump(-1, ' ', false, Json::error_handler_t::replace) << '\n';
        return;
    }
    // Strings lose their JSON quotes here, other values print as compact JSON. The replace handler
    // substitutes invalid UTF-8, where dump() would throw by default.
    std::string text = v.is_string() ? v.get<std::string>()
                                     : v.dump(-1, ' ', false, Json::error_handler_t::replace);
    if (format == OutputFormat::Csv) {
        std::string field;
        append_csv_field(field, text, separator, text.empty());
        text = std::move(field);
    }
    out << text << '\n';
}

}  // namespace

void print_result(const Json& result, OutputFormat format, char separator, std::ostream& out) {
    for (const Json& v : result) {
        if (!is_dataset_list(v)) {
            print_scalar(v, format, separator, out);
            continue;
        }
        const std::vector<NamedDataset> sets = decode(v);
        switch (format) {
            case OutputFormat::Csv:
                print_csv(sets, separator, out);
                break;
            case OutputFormat::Json:
                print_json(sets, out);
                break;
            default:
                print_table(sets, out);
        }
    }
}

}  // namespace quorvi::client
