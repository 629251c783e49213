/*
 * Makes throwaway certificates by running openssl through the shell, each command starting with a
 * cd into the target directory, and turns any failure into an exception.
 */
#include "certificates.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>

namespace quorvi::test {
namespace {

void run(const std::string& command) {
    if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

}  // namespace

void make_test_certificates(const std::filesystem::path& dir) {
    const std::string d = dir.string();
    std::ofstream(dir / "san.ext") << "subjectAltName=DNS:localhost,IP:127.0.0.1\n";
    const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes ";
    // Both authorities are self-signed and must exist before the server certificate, which is
    // signed with ca's key alone; other-ca therefore does not vouch for it.
    for (const char* ca : {"ca", "other-ca"}) {
        run("cd " + d + " && openssl req -x509" + ec + "-keyout " + ca + ".key -out " + ca +
            ".crt -days 2 -subj /CN=" + ca + " 2>/dev/null");
    }
    run("cd " + d + " && openssl req" + ec +
        "-keyout server.key -out server.csr -subj /CN=localhost 2>/dev/null && "
        "openssl x509 -req -in server.csr -CA ca.crt -CAkey ca.key -CAcreateserial "
        "-out server.crt -days 2 -extfile san.ext 2>/dev/null");
}

}  // namespace quorvi::test
