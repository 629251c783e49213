/*
 * Checks how the server settles its configuration at start: text from Srv.ini becomes a
 * ServerSettings, the machine's cores and the database's limits become a Sizing, and apply_sizing
 * fills in what the file left open. The cases that need files derive from TempDir, which gives
 * each test a directory of its own and removes it afterwards. Two cases touch state wider than
 * their own variables: the affinity case narrows a thread it starts for that purpose, and the
 * connection definition case sets an environment variable and unsets it at the end. The case that
 * asks the database for its limits needs a reachable server.
 */
#include <gtest/gtest.h>
#include <sched.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "host/connection_definition.h"
#include "host/machine_sizing.h"
#include "host/server_settings.h"
#include "port_claim.h"
#include "test_db.h"

namespace quorvi::host {
namespace {

namespace fs = std::filesystem;

class TempDir : public ::testing::Test {
  protected:
    // The process id and the test's name together keep the path unique, so test processes running
    // side by side do not overwrite each other's Srv.ini.
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("quorvi-settings-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    // Replaces the whole file, since opening an ofstream truncates it. The temporary stream closes
    // at the end of its statement, so the text can be read once the path is returned. A directory
    // inside the name must already exist.
    fs::path write(const std::string& name, const std::string& text) {
        std::ofstream(dir_ / name) << text;
        return dir_ / name;
    }
    // A file that cannot be opened reads as empty text, so comparing with expected content also
    // shows that the file is there.
    static std::string read(const fs::path& p) {
        std::ifstream in(p);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    fs::path dir_;
};

// The loader passes the port on as text without judging it, which is why abc comes back unchanged.
// The CRLF case shows that the carriage return does not stay on the value.
TEST_F(TempDir, PortComesFromKvtPortaWithDefault8080) {
    const std::pair<std::string, std::string> cases[] = {
        {"[KVT]\nPorta=9090\n", "9090"},
        {"[KVT]\r\nPorta=9091\r\n", "9091"},
        {"[KVT]\nOutra=1\n", "8080"},
        {"", "8080"},
        {"garbage without sections\n[[[\n", "8080"},
        {"[KVT]\nPorta=abc\n", "abc"},  // reported when the listener starts
    };
    for (const auto& [text, port] : cases) {
        EXPECT_EQ(load_server_settings(write("Srv.ini", text)).port_text, port) << text;
    }
    EXPECT_EQ(load_server_settings(dir_ / "missing.ini").port_text, "8080");
}

// The second call must leave the operator's file byte for byte: its port differs from the one
// passed in, and its comment would be lost if the file were written anew.
TEST_F(TempDir, SettingsFileIsCreatedOnlyWhenMissing) {
    const auto path = dir_ / "Srv.ini";
    create_server_settings_if_missing(path, "8080");
    EXPECT_EQ(read(path), "[KVT]\nPorta=8080\n");
    write("Srv.ini", "[KVT]\nPorta=9090\n; the operator's own note\n");
    create_server_settings_if_missing(path, "8080");
    EXPECT_EQ(read(path), "[KVT]\nPorta=9090\n; the operator's own note\n");
}

TEST_F(TempDir, OwnSettingsHaveDefaultsAndRejectNonsense) {
    auto s = load_server_settings(write("Srv.ini",
                                        "[Servidor]\nSessionTimeoutSeconds=5\nMaxBodyBytes=2048\n"
                                        "DatasetLayout=plain\nDbPoolSize=3\n"));
    // Seconds in the file become milliseconds in the settings: 5 gives 5000.
    EXPECT_EQ(s.session_timeout, std::chrono::milliseconds(5000));
    EXPECT_EQ(s.http.max_body, 2048u);
    EXPECT_EQ(s.dataset_layout, transport::DatasetLayout::Plain);
    EXPECT_EQ(s.db_pool_size, 3u);
    // Not named in the file, so the default stands beside the values that were given.
    EXPECT_EQ(s.http.header_limit, 8192u);
    // Unlike the port, these values are judged while loading and throw rather than fall back to a
    // default.
    for (const char* bad : {"[Servidor]\nMaxBodyBytes=lots\n", "[Servidor]\nWorkers=0\n",
                            "[Servidor]\nDatasetLayout=xml\n"}) {
        EXPECT_THROW(load_server_settings(write("Srv.ini", bad)), std::invalid_argument) << bad;
    }
}

TEST_F(TempDir, PasswordKeyComesFromTheVariableOrTheNamedFile) {
    const auto file_key = module::PasswordCipher::random();
    const auto env_key = module::PasswordCipher::random();
    fs::create_directories(dir_ / "keys");
    // The newline after the key must not become part of it when the file is read.
    write("keys/password.key", file_key.key_hex() + "\n");
    const auto s = load_server_settings(
        write("Srv.ini", "[KVT]\nPorta=1\n[Servidor]\nPasswordKeyFile=keys/password.key\n"));
    EXPECT_EQ(s.password_key_file, dir_ / "keys/password.key");  // beside Srv.ini

    // Sealed with the file's key, so opening it shows that this key was the one chosen.
    const std::string sealed = file_key.seal("segredo");
    EXPECT_EQ(password_cipher(s, nullptr).open(sealed), "segredo");
    // An empty variable counts as unset, and the file's key is used.
    EXPECT_EQ(password_cipher(s, "").open(sealed), "segredo");
    // With both present, the variable wins over the file.
    EXPECT_EQ(password_cipher(s, env_key.key_hex().c_str()).key_hex(), env_key.key_hex());
    // With neither, the result is a cipher without a key, not an exception.
    EXPECT_FALSE(password_cipher(ServerSettings{}, nullptr).has_key());

    // A key that is named but unusable stops the start, naming what is wrong.
    EXPECT_THROW(password_cipher(s, "short"), std::invalid_argument);
    ServerSettings missing;
    missing.password_key_file = dir_ / "nowhere.key";
    try {
        password_cipher(missing, nullptr);
        FAIL() << "a missing key file was accepted";
    } catch (const std::invalid_argument& e) {
        EXPECT_NE(std::string(e.what()).find("nowhere.key"), std::string::npos);
    }
}

TEST(MachineSizing, FollowsTheCoresAndStaysWithinTheDatabasesConnections) {
    struct Case {
        unsigned cores;
        std::optional<DatabaseLimits> limits;
        unsigned network_threads, pool;
    };
    // The numbers follow one rule: four connections per network thread but at least 8, cut to a
    // quarter of the lower connection limit, and at least 1. With 15 cores and a limit of 151 that
    // is the lower of 60 and 37. A user limit of 0 means none is set. Threads stop at 64, so 128
    // cores give 256 connections.
    const Case cases[] = {
        {1, DatabaseLimits{151, 0}, 1, 8},      // a small machine still serves a shop
        {2, DatabaseLimits{151, 0}, 2, 8},      //
        {4, DatabaseLimits{1000, 0}, 4, 16},    // four calls in flight per core
        {15, DatabaseLimits{151, 0}, 15, 37},   // a quarter of the database's connections
        {15, DatabaseLimits{1000, 0}, 15, 60},  //
        {15, DatabaseLimits{1000, 20}, 15, 5},  // the user's own limit is lower
        {15, DatabaseLimits{10, 40}, 15, 2},    // the lower of the two
        {15, DatabaseLimits{3, 0}, 15, 1},      // never none
        {15, std::nullopt, 15, 37},             // unreachable: MariaDB's default assumed
        {0, DatabaseLimits{151, 0}, 1, 8},      // no usable core reported
        {128, DatabaseLimits{100000, 0}, 64, 256},
    };
    for (const Case& c : cases) {
        const Sizing s = machine_sizing(c.cores, c.limits);
        const std::string at = std::to_string(c.cores) + " cores, " +
                               (c.limits ? std::to_string(c.limits->max_connections) + "/" +
                                               std::to_string(c.limits->max_user_connections)
                                         : std::string("unreachable"));
        EXPECT_EQ(s.network_threads, c.network_threads) << at;
        EXPECT_EQ(s.pool, c.pool) << at;
        // Workers and pooled connections are the same number.
        EXPECT_EQ(s.workers, c.pool) << at;
    }
}

TEST_F(TempDir, SrvIniOverridesEachSizeAndAReloadKeepsTheMachinesForTheOthers) {
    // Six cores under a limit of 151 give 6 threads and the lower of 24 and 37 connections, so 24.
    const Sizing machine = machine_sizing(6, DatabaseLimits{151, 0});
    ServerSettings s = load_server_settings(write("Srv.ini", "[Servidor]\nWorkers=5\n"));
    apply_sizing(s, machine);
    EXPECT_EQ(s.http.workers, 5u);
    EXPECT_EQ(s.http.io_threads, 6u);
    EXPECT_EQ(s.db_pool_size, 24u);

    ServerSettings fresh =
        load_server_settings(write("Srv.ini", "[Servidor]\nWorkers=5\nNetworkThreads=3\n"));
    // The first apply_sizing left the machine's figures in s.machine, so a reload needs no new
    // look at the cores or the database.
    apply_sizing(fresh, s.machine);
    EXPECT_EQ(fresh.http.workers, 5u);
    EXPECT_EQ(fresh.http.io_threads, 3u);
    // Still the machine's 24: the pool is not worked out again from the 3 threads named in the
    // file.
    EXPECT_EQ(fresh.db_pool_size, 24u);
}

TEST(MachineSizing, CountsTheCoresThisProcessMayUse) {
    cpu_set_t set;
    ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
    EXPECT_EQ(usable_cores(), static_cast<unsigned>(CPU_COUNT(&set)));
    // Narrowed to one core, as taskset does, a thread counts one.
    unsigned seen = 0;
    // Linux keeps affinity per thread, so narrowing a separate one leaves the test's own thread
    // with its cores.
    std::thread([&] {
        cpu_set_t one;
        CPU_ZERO(&one);
        // Takes the first core this process is allowed, since core 0 may not be among them.
        for (std::size_t i = 0; i < static_cast<std::size_t>(CPU_SETSIZE); ++i) {
            if (CPU_ISSET(i, &set)) {
                CPU_SET(i, &one);
                break;
            }
        }
        // If the narrowing is refused, seen stays 0 and the check below fails.
        if (sched_setaffinity(0, sizeof one, &one) == 0) seen = usable_cores();
    }).join();
    EXPECT_EQ(seen, 1u);
}

TEST(MachineSizing, AsksTheDatabaseForItsLimitsAndStartsWithoutIt) {
    db::ConnectionSettings reachable = test::test_db_settings();
    const auto limits = database_limits([&] { return reachable; });
    ASSERT_TRUE(limits.has_value());
    EXPECT_GT(limits->max_connections, 0u);

    db::ConnectionSettings nobody = reachable;
    nobody.port = test::free_port();  // claimed, listened on by no one
    EXPECT_FALSE(database_limits([&] { return nobody; }).has_value());
    // An exception from the callback also ends as no limits, so a missing definition does not stop
    // the sizing.
    EXPECT_FALSE(database_limits([]() -> db::ConnectionSettings {
                     throw std::runtime_error("no definition");
                 }).has_value());
}

TEST(Port, TextMustBeAWholeNumberInRange) {
    EXPECT_EQ(parse_port("8080"), 8080);
    EXPECT_EQ(parse_port("0"), 0);
    // The whole text must be the number, so a trailing space or letter is refused, and 65536 is
    // one past the largest port.
    for (const char* bad : {"", "abc", "80 ", "-1", "65536", "8080x"}) {
        EXPECT_THROW(parse_port(bad), std::invalid_argument) << bad;
    }
}

TEST_F(TempDir, ConnectionDefinitionReadsTheUsualKeys) {
    const auto path =
        write("FDConnectionDefs.ini",
              "[Other]\nDriverID=MySQL\n[QuorviCon]\nDriverID=MySQL\nServer=db.local\n"
              "Port=3307\nDatabase=loja\nUser_Name=app\nPassword=segredo\n"
              "CharacterSet=utf8mb4\n");
    ::unsetenv(kPasswordVariable);
    // The variable was removed first because it takes precedence over the Password in the file.
    auto d = load_connection_definition(path);
    EXPECT_EQ(d.server, "db.local");
    EXPECT_EQ(d.port, 3307u);
    EXPECT_EQ(d.database, "loja");
    EXPECT_EQ(d.user_name, "app");
    EXPECT_EQ(d.password, "segredo");
    EXPECT_EQ(d.character_set, "utf8mb4");
    ::setenv(kPasswordVariable, "from-env", 1);
    EXPECT_EQ(load_connection_definition(path).password, "from-env");
    ::unsetenv(kPasswordVariable);

    EXPECT_THROW(load_connection_definition(dir_ / "none.ini"), std::runtime_error);
    // The file is readable but has no QuorviCon section; another section's keys do not stand in
    // for it.
    EXPECT_THROW(load_connection_definition(write("a.ini", "[Other]\nServer=x\n")),
                 std::runtime_error);
    // The section is found, but its driver is not MySQL.
    EXPECT_THROW(load_connection_definition(write("b.ini", "[QuorviCon]\nDriverID=PG\n")),
                 std::runtime_error);
}

}  // namespace
}  // namespace quorvi::host
