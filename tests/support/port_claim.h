#pragma once

namespace quorvi::test {

// A TCP port on 127.0.0.1 that nothing listens on and that no other test may claim while this
// process lives: it is locked as scripts/ports.sh locks the scripts' ports, and comes from
// outside the kernel's range for outgoing connections.
unsigned short free_port();

}  // namespace quorvi::test
