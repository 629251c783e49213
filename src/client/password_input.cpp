/*
 * Reads one password line, from the terminal without echo, from standard input or from a file, and
 * strips its line end.
 */
#include "client/password_input.h"

#include <termios.h>
#include <unistd.h>

#include <fstream>
#include <iostream>

#include "client/errors.h"

namespace quorvi::client {
namespace {

void drop_line_end(std::string& line) {
    // getline has already taken the "\n"; a line ended by "\r\n" still holds the "\r".
    if (!line.empty() && line.back() == '\r') line.pop_back();
}

}  // namespace

std::string read_secret_line(std::string_view prompt) {
    termios old{};
    // Without the old settings echo could not be turned back on, so a failed tcgetattr leads to a
    // plain read without a prompt.
    const bool tty = ::isatty(STDIN_FILENO) != 0 && ::tcgetattr(STDIN_FILENO, &old) == 0;
    if (tty) {
        std::cerr << prompt << std::flush;
        termios quiet = old;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::string line;
    std::getline(std::cin, line);
    if (tty) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &old);
        // The operator's Enter was not echoed either.
        std::cerr << "\n";
    }
    drop_line_end(line);
    return line;
}

std::string read_secret_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string line;
    if (!in || !std::getline(in, line)) {
        throw InputError("cannot read a password from " + path);
    }
    drop_line_end(line);
    if (line.empty()) throw InputError("the first line of " + path + " is empty: no password");
    return line;
}

}  // namespace quorvi::client
