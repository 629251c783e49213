#pragma once

// Passwords typed by the operator: never echoed, never kept beyond their use.

#include <string>
#include <string_view>

namespace quorvi::client {

// From the terminal when standard input is one (`prompt` on stderr, echo off), otherwise the
// first line of standard input; without its line end.
std::string read_secret_line(std::string_view prompt);

// The first line of a file, without its line end; throws InputError when it cannot be read
// or the line is empty.
std::string read_secret_file(const std::string& path);

}  // namespace quorvi::client
