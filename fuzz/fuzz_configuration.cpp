// The settings file (Srv.ini) and the connection-definitions file, as an operator may have
// left them: any bytes read either as settings or as a definition, or refused with a message.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "host/connection_definition.h"
#include "host/server_settings.h"

namespace {

// One file per process, rewritten for every input; in memory where the system has a place.
const std::filesystem::path& scratch() {
    static const std::filesystem::path p = [] {
        const std::filesystem::path dir = std::filesystem::is_directory("/dev/shm")
                                              ? std::filesystem::path("/dev/shm")
                                              : std::filesystem::temp_directory_path();
        std::string tmpl = (dir / "quorvi-fuzz-ini-XXXXXX").string();
        const int fd = ::mkstemp(tmpl.data());
        if (fd < 0) std::abort();
        ::close(fd);
        return std::filesystem::path(tmpl);
    }();
    static const bool removed_at_exit = std::atexit([] { std::remove(scratch().c_str()); }) == 0;
    (void)removed_at_exit;
    return p;
}

}  // namespace

// The settings reader is Debian's libinih, built without frame pointers: ASan's fast unwinder
// walks garbage through its frames, and keeps every distinct stack of an allocation for good.
// A long run grew by about 1 KB an input and slowed tenfold (1.5 GB and 1,100 inputs a second
// after 1.4 million). Allocation stacks therefore stop at the function that allocated.
extern "C" const char* __asan_default_options() {
    return "malloc_context_size=2";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto& path = scratch();
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    } else {
        std::abort();
    }
    try {
        const auto s = quorvi::host::load_server_settings(path);
        if (s.db_pool_size == 0 || s.http.workers == 0 || s.http.io_threads == 0 ||
            s.http.header_timeout.count() <= 0 || s.db_pool_wait.count() <= 0) {
            std::fprintf(stderr, "settings accepted with nothing to serve with\n");
            std::abort();
        }
        (void)quorvi::host::parse_port(s.port_text);
    } catch (const std::invalid_argument&) {
    } catch (const std::runtime_error&) {
    }
    try {
        const auto d = quorvi::host::load_connection_definition(path);
        if (d.port > 65535) {
            std::fprintf(stderr, "a definition accepted with port %u\n", d.port);
            std::abort();
        }
    } catch (const std::runtime_error&) {
    }
    return 0;
}
