#pragma once

// The three JSON layouts of a dataset list. A client reads the layout of the runtime it was
// built with:
//   berlin  the platform's reflected object tree (FMembers, FStrBuffer builders),
//   modern  the same tree with the newer string object (FValue, FIsNull),
//   plain   "FDataSets":{"<name>":"<base64>",...}.

#include <cstdint>
#include <optional>
#include <string_view>

namespace quorvi::dataset {

enum class JsonLayout : std::uint8_t { Berlin, Modern, Plain };

std::string_view layout_name(JsonLayout l);  // "berlin", "modern", "plain"
std::optional<JsonLayout> layout_from_name(std::string_view name);

}  // namespace quorvi::dataset
