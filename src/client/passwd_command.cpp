/*
 * Sets a user's password in a users file: it checks the two arguments, reads the password, and
 * calls transport::set_user only when the password is not empty and, at a terminal, was typed the
 * same twice.
 */
#include "client/passwd_command.h"

#include <unistd.h>

#include <iostream>
#include <stdexcept>
#include <string>

#include "client/password_input.h"
#include "transport/access_control.h"

namespace quorvi::client {

int passwd_command(const std::vector<std::string_view>& args) {
    if (args.size() != 2 || args[0].starts_with("-")) {
        std::cerr << "usage: quorvi-call passwd FILE USER\n"
                     "Adds USER to the users file named by UsersFile in Srv.ini, or changes the\n"
                     "user's password (read from the terminal, or the first line of standard\n"
                     "input). Then send SIGHUP to the server (systemctl reload srvquorvi).\n";
        return 2;
    }
    // Only a terminal is asked twice, since a slip typed without echo goes unseen; piped input is
    // read for one line.
    const bool terminal = ::isatty(STDIN_FILENO) != 0;
    const std::string password = read_secret_line("password for " + std::string(args[1]) + ": ");
    if (terminal) {
        if (read_secret_line("again: ") != password) {
            std::cerr << "quorvi-call: the passwords differ; nothing changed\n";
            return 1;
        }
    }
    // Also stops at end of input, which read_secret_line returns as an empty text.
    if (password.empty()) {
        std::cerr << "quorvi-call: an empty password is not accepted; nothing changed\n";
        return 1;
    }
    try {
        transport::set_user(std::string(args[0]), args[1], password);
    } catch (const std::exception& e) {
        std::cerr << "quorvi-call: " << e.what() << "\n";
        return 1;
    }
    std::cerr << "user " << args[1] << " written to " << args[0] << "\n";
    return 0;
}

}  // namespace quorvi::client
