#pragma once

// What the control window may ask of the server process. The window is a module loaded only
// when a window is shown (a headless server never maps the toolkit), so it reaches the server
// through this alone.
#include <filesystem>
#include <string>

namespace quorvi::host {

class WindowHost {
  public:
    virtual ~WindowHost() = default;

    virtual bool running() const = 0;
    // Throws std::exception with the reason when the listener cannot start.
    virtual void start(const std::string& port_text) = 0;
    virtual void stop() = 0;

    // The port text of the settings file; throws std::exception when it cannot be read.
    virtual std::string settings_port(const std::filesystem::path& ini) = 0;
    // Writes the settings file with `port_text` when it is missing; never rewrites it.
    virtual void create_settings_if_missing(const std::filesystem::path& ini,
                                            const std::string& port_text) = 0;
    virtual void log(const std::string& line) = 0;
};

}  // namespace quorvi::host
