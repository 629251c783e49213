/*
 * Takes an exclusive flock on a file named after the lock, without waiting for another holder, and
 * keeps it until the descriptor closes.
 */
#include "host/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>

namespace quorvi::host {

InstanceLock::InstanceLock(const std::string& name) {
    const char* dir = std::getenv("XDG_RUNTIME_DIR");
    const std::string path = std::string(dir != nullptr ? dir : "/tmp") + "/" + name + ".lock";
    // O_CLOEXEC keeps an executed child from inheriting the descriptor and the lock.
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ >= 0) owned_ = ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
}

InstanceLock::~InstanceLock() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace quorvi::host
