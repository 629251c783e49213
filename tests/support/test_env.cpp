/*
 * Answers, from environment variables and paths fixed at build time, where a test finds its
 * database, its folders and the built executables. The database variables are required and are
 * read once, by TestDbEnv::get, whose values test_db_definitions uses wherever its caller gave
 * none. The other variables are optional and are read again at each call.
 */
#include "test_env.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string_view>

namespace quorvi::test {
namespace {

std::string env(const char* name) {
    const char* v = std::getenv(name);
    if (v == nullptr) {
        throw std::runtime_error(std::string(name) +
                                 " is not set: run the tests through scripts/test.sh");
    }
    return v;
}

}  // namespace

const TestDbEnv& TestDbEnv::get() {
    // An exception leaves the static uninitialized, so the next call reads the environment again
    // and throws anew while a variable is still missing.
    static const TestDbEnv e = [] {
        TestDbEnv t;
        t.host = env("QUORVI_TEST_DB_HOST");
        t.port = static_cast<unsigned>(std::stoul(env("QUORVI_TEST_DB_PORT")));
        t.user = env("QUORVI_TEST_DB_USER");
        t.password = env("QUORVI_TEST_DB_PASSWORD");
        t.database = env("QUORVI_TEST_DB_NAME");
        t.data_dir = env("QUORVI_TEST_DB_DIR");
        return t;
    }();
    return e;
}

std::string test_db_definitions(const TestDbDefinition& d) {
    const auto& e = TestDbEnv::get();
    std::string text = "[QuorviCon]\nDriverID=MySQL\nServer=" + e.host +
                       "\nPort=" + std::to_string(d.port.value_or(e.port)) +
                       "\nDatabase=" + d.database.value_or(e.database) + "\nUser_Name=" + e.user;
    if (d.with_password) text += "\nPassword=" + e.password;
    return text + "\nCharacterSet=utf8mb4\n";
}

std::filesystem::path shared_dir(const std::string& which, const char* variable) {
    const char* v = variable != nullptr ? std::getenv(variable) : nullptr;
    // An empty variable counts as unset. The path below is normalized as text alone, so the folder
    // need not exist.
    if (v != nullptr && *v != '\0') return v;
    return (std::filesystem::path(QUORVI_SOURCE_DIR) / ".." / "shared" / which).lexically_normal();
}

bool under_ci() {
    const char* v = std::getenv("CI");
    return v != nullptr && (std::string_view(v) == "true" || std::string_view(v) == "1");
}

std::filesystem::path bin_dir() {
    const char* v = std::getenv("QUORVI_BIN_DIR");
    return v != nullptr ? std::filesystem::path(v) : std::filesystem::path(QUORVI_BINARY_DIR);
}

std::filesystem::path source_dir() {
    return QUORVI_SOURCE_DIR;
}

std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace quorvi::test
