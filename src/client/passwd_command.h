#pragma once

#include <string_view>
#include <vector>

namespace quorvi::client {

// quorvi-call passwd FILE USER: adds USER to the users file of Basic authentication, or
// changes the user's password. The password is read from the terminal (asked twice, not
// echoed) or else from the first line of standard input. Returns the exit status.
int passwd_command(const std::vector<std::string_view>& args);

}  // namespace quorvi::client
