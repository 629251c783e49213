/*
 * Keeps one session id per server in a text file of "server id" lines. Each operation reads the
 * file afresh, and changes are made by writing all the lines out again, so other servers' entries
 * survive.
 */
#include "client/session_store.h"

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <stdexcept>
#include <vector>

namespace quorvi::client {
namespace {

bool fit_to_keep(std::string_view id) {
    if (id.empty() || id.size() > 256) return false;
    for (const char c : id) {
        if (c <= ' ' || c > '~' || c == ',') return false;
    }
    return true;
}

// A file that cannot be opened yields no lines, so the first call needs no existing file.
std::vector<std::string> read_lines(const std::filesystem::path& file) {
    std::vector<std::string> lines;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

// The id of a "server id" line for this server, if it is one.
std::optional<std::string_view> id_in(std::string_view line, std::string_view server) {
    // The space test keeps "h:80" from matching "h:8080 abc", where the character after the prefix
    // is 8. The length test comes first, so that index is always in range.
    if (line.size() <= server.size() + 1 || !line.starts_with(server) ||
        line[server.size()] != ' ') {
        return std::nullopt;
    }
    return line.substr(server.size() + 1);
}

}  // namespace

SessionStore::SessionStore(std::filesystem::path file, std::string server)
    : file_(std::move(file)), server_(std::move(server)) {}

std::string SessionStore::load() const {
    for (const std::string& line : read_lines(file_)) {
        if (const auto id = id_in(line, server_); id && fit_to_keep(*id)) return std::string(*id);
    }
    return {};
}

void SessionStore::save(std::string_view id) const {
    if (!fit_to_keep(id)) throw std::runtime_error("a session id with unexpected characters");
    std::string text;
    bool replaced = false;
    for (const std::string& line : read_lines(file_)) {
        if (id_in(line, server_)) {
            // The first line for this server is replaced where it stands; any later duplicates are
            // dropped.
            if (replaced) continue;
            replaced = true;
            text += server_ + " " + std::string(id) + "\n";
        } else {
            text += line + "\n";
        }
    }
    if (!replaced) text += server_ + " " + std::string(id) + "\n";
    write_lines(text);
}

bool SessionStore::clear() const {
    std::string text;
    bool found = false;
    for (const std::string& line : read_lines(file_)) {
        if (id_in(line, server_)) {
            found = true;
        } else {
            text += line + "\n";
        }
    }
    // With nothing to remove, the file is neither rewritten nor created.
    if (found) write_lines(text);
    return found;
}

// A new file beside the old one, renamed over it: readers never see half a file, and the
// mode is 0600 whatever the old file had.
void SessionStore::write_lines(const std::string& text) const {
    std::random_device rd;
    // The temporary file shares the target's directory because rename() cannot cross file systems.
    const std::filesystem::path tmp =
        file_.string() + ".tmp" + std::to_string(::getpid()) + "." + std::to_string(rd() % 100000);
    // O_EXCL makes open() fail on a name that already exists, so no other file gets overwritten.
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        throw std::runtime_error("cannot write " + tmp.string() + ": " + std::strerror(errno));
    }
    std::size_t done = 0;
    bool ok = true;
    while (ok && done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        // An interrupted write is tried again, and a partial one continues from done.
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<std::size_t>(n);
    }
    const int saved = errno;
    // close() stands to the left of && so that it also runs after a failed write.
    ok = ::close(fd) == 0 && ok;
    if (!ok || ::rename(tmp.c_str(), file_.c_str()) != 0) {
        const int err = ok ? errno : saved;
        ::unlink(tmp.c_str());
        throw std::runtime_error("cannot write " + file_.string() + ": " + std::strerror(err));
    }
}

std::filesystem::path default_session_file() {
    const char* home = std::getenv("HOME");
    // An unset or empty HOME falls back to the user's password entry, then to the current
    // directory.
    if (home == nullptr || *home == '\0') {
        const passwd* pw = ::getpwuid(::getuid());
        home = pw != nullptr ? pw->pw_dir : ".";
    }
    return std::filesystem::path(home) / ".quorvi-call-session";
}

std::optional<std::string> session_from_pragma(std::string_view pragma) {
    while (!pragma.empty()) {
        const auto comma = pragma.find(',');
        std::string_view item = pragma.substr(0, comma);
        while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
        if (item.starts_with("dssession=")) {
            // 10 is the length of "dssession=". The first such item decides: if its id is unfit,
            // later items are not tried.
            const std::string_view id = item.substr(10);
            if (fit_to_keep(id)) return std::string(id);
            return std::nullopt;
        }
        // Without this break, npos + 1 would wrap to 0, nothing would be removed and the loop
        // would never end.
        if (comma == std::string_view::npos) break;
        pragma.remove_prefix(comma + 1);
    }
    return std::nullopt;
}

}  // namespace quorvi::client
