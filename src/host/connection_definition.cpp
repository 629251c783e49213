/*
 * Turns one named section of an INI file into the settings of a MySQL connection. Both functions
 * parse the file afresh on each call and keep nothing, so an edit is seen by the next call. The
 * existence test does not look at the driver or the port; those are checked when the definition is
 * loaded.
 */
#include "host/connection_definition.h"

#include <INIReader.h>

#include <cstdlib>
#include <stdexcept>

namespace quorvi::host {

ConnectionDefinition load_connection_definition(const std::filesystem::path& path,
                                                const std::string& name) {
    INIReader ini(path.string());
    // A positive ParseError is the number of a line that did not parse; it is let through, and
    // only a file that cannot be opened is refused.
    if (ini.ParseError() == -1) {
        throw std::runtime_error("Connection definition file " + path.string() + " cannot be read");
    }
    if (!ini.HasSection(name)) {
        throw std::runtime_error("Connection definition " + name + " not found in " +
                                 path.string());
    }
    const std::string driver = ini.Get(name, "DriverID", "MySQL");
    if (driver != "MySQL") {
        throw std::runtime_error("Connection definition " + name + " names driver " + driver +
                                 "; only MySQL is supported");
    }
    ConnectionDefinition d;
    d.server = ini.Get(name, "Server", d.server);
    const long port = ini.GetInteger(name, "Port", 3306);
    // Checked as a long, before the cast, so that 65536 or -1 is refused rather than wrapped.
    if (port <= 0 || port > 65535) {
        throw std::runtime_error("Connection definition " + name + " has an invalid Port");
    }
    d.port = static_cast<unsigned>(port);
    d.database = ini.Get(name, "Database", "");
    d.user_name = ini.Get(name, "User_Name", "");
    d.password = ini.Get(name, "Password", "");
    d.character_set = ini.Get(name, "CharacterSet", "");
    // A variable that is set but empty also replaces the password.
    if (const char* p = std::getenv(kPasswordVariable); p != nullptr) d.password = p;
    return d;
}

bool has_connection_definition(const std::filesystem::path& path, const std::string& name) {
    INIReader ini(path.string());
    return ini.ParseError() != -1 && ini.HasSection(name);
}

}  // namespace quorvi::host
