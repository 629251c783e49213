#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <boost/asio/ip/address.hpp>

namespace quorvi::transport {

// A client network: an IPv4 or IPv6 prefix. IPv4 clients reaching a dual-stack socket as
// IPv4-mapped IPv6 addresses match IPv4 networks.
struct Network {
    bool v6 = false;
    std::array<std::uint8_t, 16> bytes{};
    unsigned prefix = 0;

    bool contains(const boost::asio::ip::address& peer) const;
    bool operator==(const Network&) const = default;
};

// "10.0.0.0/8, 192.168.1.7, 2001:db8::/32": networks separated by commas or blanks; an
// address without a prefix is that one address. Throws std::invalid_argument naming the
// first item that is not a network.
std::vector<Network> parse_networks(std::string_view text);

// Optional protection of the public port; everything empty means none, as clients expect.
struct Protection {
    std::filesystem::path tls_certificate_file;  // PEM chain; TLS when set (with the key)
    std::filesystem::path tls_key_file;          // PEM private key
    std::filesystem::path users_file;            // Basic authentication when set
    std::vector<Network> allowed_networks;       // empty: every network

    bool tls() const { return !tls_certificate_file.empty(); }
};

// The users of Basic authentication, read from a file of lines "name:hash", where hash is
// libsodium's crypto_pwhash_str text; '#' starts a comment line.
//
// Verifying a password on purpose costs tens of milliseconds and tens of megabytes, so a pair
// of name and password that verified once is remembered as a keyed digest (never the password
// itself) for the life of this object; a reload makes a new one. Thread-safe.
class UserFile {
  public:
    // Throws std::runtime_error naming the file, and the line that is not a user.
    static std::shared_ptr<UserFile> load(const std::filesystem::path& path);

    enum class Verdict { Allowed, Missing, Malformed, UnknownUser, WrongPassword };

    // Checks an Authorization header value. Only a remembered pair is checked here: nullopt
    // means the slow verification (verify) must run, away from the network threads.
    std::optional<Verdict> check_quickly(std::string_view authorization, std::string& user) const;
    Verdict verify(std::string_view authorization, std::string& user) const;

    std::size_t size() const { return hashes_.size(); }

  private:
    UserFile();
    std::string digest(std::string_view user, std::string_view password) const;

    std::unordered_map<std::string, std::string> hashes_;
    std::array<unsigned char, 32> digest_key_{};
    mutable std::mutex mutex_;
    mutable std::unordered_set<std::string> verified_;
};

// The line a users file holds for `user` with `password`; throws std::invalid_argument for a
// name that cannot be stored (empty, or holding ':' or a control character) and
// std::runtime_error when hashing fails (out of memory).
std::string user_line(std::string_view user, std::string_view password);

// Adds the user to the file, or replaces the user's line, keeping every other line; the file is
// created with mode 0640 when missing and replaced atomically. Throws std::runtime_error.
void set_user(const std::filesystem::path& path, std::string_view user, std::string_view password);

// A user name as it may appear in a log line: printable, bounded.
std::string loggable(std::string_view text);

}  // namespace quorvi::transport
