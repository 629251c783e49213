#include "db/settings.h"

#include <algorithm>
#include <cctype>

namespace quorvi::db {

std::string ConnectionSettings::describe() const {
    std::string where = unix_socket.empty() ? host + ":" + std::to_string(port) : unix_socket;
    return where + "/" + database + " as '" + user + "'";
}

bool text_is_wide(std::string_view character_set) {
    auto equals = [&](std::string_view name) {
        return std::equal(
            character_set.begin(), character_set.end(), name.begin(), name.end(),
            [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
    };
    return equals("utf8") || equals("utf8mb4");
}

}  // namespace quorvi::db
