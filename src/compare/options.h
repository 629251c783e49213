#pragma once

// The command line of quorvi-compare.

#include <string>
#include <vector>

#include "compare/proxy.h"
#include "compare/shadow.h"

namespace quorvi::compare {

struct Options {
    ProxySettings proxy;
    ShadowSettings shadow;
    unsigned short port = 0;
    unsigned short admin_port = 0;
    bool admin = false;                  // --admin-port given (0: any free port, said in the log)
    std::vector<std::string> unordered;  // methods whose rows come in no order
    std::string log_level = "notice";
    bool help = false;
};

// Throws std::invalid_argument naming what is wrong.
Options parse_options(const std::vector<std::string>& args);

extern const char* const kUsage;

}  // namespace quorvi::compare
