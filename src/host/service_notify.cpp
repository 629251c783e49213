/*
 * Sends one state text to the service manager over a Unix datagram socket that is opened and
 * closed within the call, so calls share no state.
 */
#include "host/service_notify.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace quorvi::host {

// One datagram to the socket the manager named: a path, or an abstract name written with '@'.
bool notify_service_manager(std::string_view state) {
    const char* where = std::getenv("NOTIFY_SOCKET");
    if (where == nullptr || *where == '\0') return true;
    const std::size_t length = std::strlen(where);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if ((where[0] != '/' && where[0] != '@') || length >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, where, length);
    // An abstract name begins with a null byte in place of the '@'; length was taken beforehand,
    // because strlen would now give 0.
    if (where[0] == '@') addr.sun_path[0] = '\0';
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    // The size ends at the last byte given, since every byte counts in an abstract name: "@abc"
    // adds 4 to the offset.
    const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + length);
    const ssize_t sent = ::sendto(fd, state.data(), state.size(), MSG_NOSIGNAL,
                                  reinterpret_cast<const sockaddr*>(&addr), size);
    ::close(fd);
    return sent == static_cast<ssize_t>(state.size());
}

}  // namespace quorvi::host
