#pragma once

// Throwaway TLS material for servers under test.
#include <filesystem>

namespace quorvi::test {

// Writes into `dir`: ca.crt and ca.key, an authority; other-ca.crt and other-ca.key, another
// one; server.crt (signed by ca, for localhost and 127.0.0.1) and server.key. Throws
// std::runtime_error when openssl fails.
void make_test_certificates(const std::filesystem::path& dir);

}  // namespace quorvi::test
