/*
 * Finds a TCP port for a test by trying candidates outside the kernel's outgoing range, from a
 * random one onwards, and keeping the first that can be both locked and bound. The lock is an
 * flock on a file per port in a folder shared between processes, which keeps separate test
 * processes off each other's ports. The probing socket is closed again before the port is
 * returned.
 */
#include "port_claim.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>

namespace quorvi::test {
namespace {

std::string lock_folder() {
    const char* v = std::getenv("QUORVI_PORT_LOCKS");
    std::string dir = v != nullptr && *v != '\0' ? v : "/tmp/quorvi-ports";
    ::mkdir(dir.c_str(), 01777);
    ::chmod(dir.c_str(), 01777);
    return dir;
}

bool bindable(unsigned port) {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) return false;
    // As the servers bind: a port left in TIME_WAIT by an earlier test is still usable.
    const int on = 1;
    ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::bind(s, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
    ::close(s);
    return ok;
}

}  // namespace

unsigned short free_port() {
    static std::mutex m;
    const std::lock_guard<std::mutex> hold(m);
    static const std::string dir = lock_folder();
    unsigned low = 32768, high = 60999;
    // When the file cannot be opened, both extractions leave the defaults above as they are.
    std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> low >> high;
    // Candidates start at 10000: with the range 32768 to 60999 there are 22768 below it and 4536
    // above, 27304 in all.
    const unsigned below = low > 10000 ? low - 10000 : 0;
    const unsigned above = high < 65535 ? 65535 - high : 0;
    const unsigned count = below + above;
    if (count == 0) throw std::runtime_error("no port outside the outgoing range");
    const unsigned first = std::random_device{}() % count;
    for (unsigned i = 0; i < count; ++i) {
        const unsigned k = (first + i) % count;
        // Maps an index to a port by skipping the outgoing range: with the defaults, k = 22767
        // gives 32767 and k = 22768 gives 61000.
        const unsigned port = k < below ? 10000 + k : high + 1 + (k - below);
        const std::string path = dir + "/" + std::to_string(port) + ".lock";
        const int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0) continue;
        // The descriptor stays open: the claim lasts as long as this process.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && bindable(port))
            return static_cast<unsigned short>(port);
        ::close(fd);
    }
    throw std::runtime_error("every port outside the outgoing range is taken");
}

}  // namespace quorvi::test
