// Dataset-list JSON from outside text: JSON parse, list decoding in any layout, then every
// dataset of the list.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "dataset/dataset_list.h"
#include "fuzz_check.h"

using namespace quorvi::dataset;

// Text that is not JSON, or that read_dataset_list refuses with FormatError, ends the run quietly.
// A list that does read is written out in one fixed layout, read again and compared, and then each
// of its entries is decoded separately.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto json = nlohmann::ordered_json::parse(text, nullptr, false);
    if (json.is_discarded()) return 0;
    const Limits limits = fuzz::small_limits();
    DatasetList list;
    try {
        list = read_dataset_list(json, limits);
    } catch (const FormatError&) {
        return 0;
    }
    // The same entries written as a berlin list read back unchanged.
    std::vector<EncodedDataset> items;
    for (const DatasetListEntry& e : list.items) items.push_back({e.name, e.base64_text});
    std::string out;
    append_dataset_list(out, list.kind, JsonLayout::Berlin, items);
    const auto again_json = nlohmann::ordered_json::parse(out, nullptr, false);
    if (again_json.is_discarded()) fuzz::finding("a written dataset list is not JSON");
    // This read stands outside any try, so a FormatError here leaves the function and ends the
    // run: what was written from an accepted list must be accepted under the same limits.
    const DatasetList again = read_dataset_list(again_json, limits);
    // The loop below indexes both lists with one counter, so the sizes are compared first.
    if (again.kind != list.kind || again.items.size() != list.items.size()) {
        fuzz::finding("dataset list differs after writing back");
    }
    for (std::size_t i = 0; i < list.items.size(); ++i) {
        if (again.items[i].name != list.items[i].name ||
            again.items[i].base64_text != list.items[i].base64_text) {
            fuzz::finding("a dataset list entry differs after writing back");
        }
        // A refusal skips only this entry; the ones after it are still decoded.
        try {
            fuzz::check_dataset(decode_dataset(list.items[i].base64_text, limits));
        } catch (const FormatError&) {
        }
    }
    return 0;
}
