/*
 * Formats connection settings for display and recognises the UTF-8 character set names.
 */
#include "module/db/settings.h"

#include "text/ascii.h"

namespace quorvi::db {

std::string ConnectionSettings::describe() const {
    // A socket path replaces host and port: localhost:3306/shop as 'app' without one.
    std::string where = unix_socket.empty() ? host + ":" + std::to_string(port) : unix_socket;
    return where + "/" + database + " as '" + user + "'";
}

bool text_is_wide(std::string_view character_set) {
    return text::iequals(character_set, "utf8") || text::iequals(character_set, "utf8mb4");
}

}  // namespace quorvi::db
