#pragma once

#include "host/controller.h"
#include "host/window_host.h"

namespace quorvi::host {

// The control window's view of the server: the controller, the settings file and the log.
class ControllerWindowHost : public WindowHost {
  public:
    explicit ControllerWindowHost(Controller& controller) : controller_(controller) {}

    bool running() const override;
    void start(const std::string& port_text) override;
    void stop() override;
    std::string settings_port(const std::filesystem::path& ini) override;
    void create_settings_if_missing(const std::filesystem::path& ini,
                                    const std::string& port_text) override;
    void log(const std::string& line) override;

  private:
    Controller& controller_;
};

}  // namespace quorvi::host
