/*
 * Hands each message to the ops logger, fixing its level.
 */
#include "transport/log.h"

namespace quorvi {

void log_line(std::string_view message) {
    ops::log(ops::LogLevel::Notice, message);
}

}  // namespace quorvi
