#pragma once

#include <string>

namespace quorvi::host {

// The process-wide named lock "SrvQuorvi", held while the process runs. Like the named mutex
// it stands for, it does not keep a second process from starting: that one fails to bind.
class InstanceLock {
  public:
    explicit InstanceLock(const std::string& name);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Whether this process holds the lock (false: another instance does).
    bool owned() const { return owned_; }

  private:
    int fd_ = -1;
    bool owned_ = false;
};

}  // namespace quorvi::host
