#pragma once

// The session kept between invocations: one line per server ("host:port id") in a file only
// its owner may read, since a session id is all it takes to act in that session.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quorvi::client {

class SessionStore {
  public:
    SessionStore(std::filesystem::path file, std::string server);

    // The id kept for this server, or "".
    std::string load() const;
    // Keeps id for this server, replacing the file whole (mode 0600). Throws
    // std::runtime_error when the file cannot be written.
    void save(std::string_view id) const;
    // Forgets this server's session; true when there was one.
    bool clear() const;

    const std::filesystem::path& file() const { return file_; }

  private:
    void write_lines(const std::string& text) const;

    std::filesystem::path file_;
    std::string server_;
};

// $HOME/.quorvi-call-session (the password database's home when HOME is unset).
std::filesystem::path default_session_file();

// The dssession item of a Pragma header value, when it holds an id fit to keep: printable
// ASCII without blanks or commas.
std::optional<std::string> session_from_pragma(std::string_view pragma);

}  // namespace quorvi::client
