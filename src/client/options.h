#pragma once

// The command line: options first, then the method name and its arguments.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dataset/dataset_list.h"

namespace quorvi::client {

enum class OutputFormat : std::uint8_t { Table, Csv, Json, Raw };

// One argument of the call, as the operator wrote it.
struct CallArg {
    enum class Kind : std::uint8_t {
        Text,         // a plain argument, or --text VALUE
        DatasetFile,  // @file.csv, @file.json: a dataset list
        Json,         // --json VALUE: a literal JSON value for the body
    };
    Kind kind = Kind::Text;
    std::string value;  // the text, the file path, or the JSON text
};

struct Options {
    std::string host = "127.0.0.1";
    std::uint16_t port = 8080;
    bool tls = false;                              // https://: the server is verified
    std::optional<std::filesystem::path> ca_file;  // nothing: the system's store
    std::string user;                              // empty: no Basic authentication
    std::optional<std::filesystem::path> password_file;
    std::optional<std::filesystem::path> session_file;  // nothing: the default file
    bool no_session = false;
    OutputFormat format = OutputFormat::Table;
    dataset::JsonLayout layout = dataset::JsonLayout::Berlin;
    bool deltas = false;  // dataset files travel as change sets of inserted rows
    char separator = ',';
    std::chrono::seconds timeout{300};
    bool verbose = false;
    bool help = false;

    std::string method;
    std::vector<CallArg> args;
};

// Reads the arguments after the program name; throws UsageError.
Options parse_command_line(std::span<const std::string_view> args);

std::string_view usage_text();

}  // namespace quorvi::client
