/*
 * Answers two questions about a client: whether its address lies in a configured network, and
 * whether its HTTP Basic credentials match a file of Argon2 hashes. parse_networks builds the list
 * that Network::contains tests against. UserFile::load fills hashes_ once; check_quickly settles
 * what needs no password hashing, and verify does the slow rest and records successes in
 * verified_, which mutex_ guards. user_line and set_user produce the "name:hash" lines that load
 * reads back.
 */
#include "transport/access_control.h"

#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace quorvi::transport {
namespace {

namespace ip = boost::asio::ip;

// Compares whole bytes first, then the leftover high bits under a mask. A prefix of 20 means 2
// whole bytes and 4 bits, with mask 0xF0. A prefix of 0 matches every address of the family.
bool prefix_matches(const std::uint8_t* a, const std::uint8_t* b, unsigned bits) {
    const unsigned whole = bits / 8;
    if (!std::equal(a, a + whole, b)) return false;
    // Must come before a[whole] is read: with a full-length prefix that index is one past the end
    // of the address.
    if (bits % 8 == 0) return true;
    const auto mask = static_cast<std::uint8_t>(0xFF << (8 - bits % 8));
    return (a[whole] & mask) == (b[whole] & mask);
}

// Splits "Basic <base64 of name:password>"; false when the value is not that.
bool basic_credentials(std::string_view authorization, std::string& user, std::string& password) {
    // In lower case, because the header's letters are lowered before the comparison; the scheme
    // name is case-insensitive in HTTP.
    constexpr std::string_view kScheme = "basic ";
    if (authorization.size() <= kScheme.size()) return false;
    for (std::size_t i = 0; i < kScheme.size(); ++i) {
        if (static_cast<char>(std::tolower(static_cast<unsigned char>(authorization[i]))) !=
            kScheme[i])
            return false;
    }
    std::string_view encoded = authorization.substr(kScheme.size());
    while (!encoded.empty() && encoded.front() == ' ') encoded.remove_prefix(1);
    while (!encoded.empty() && encoded.back() == ' ') encoded.remove_suffix(1);
    // Decoded data is shorter than its base64 text, so a buffer of the encoded size is enough. It
    // is cut to the real length after decoding.
    std::string decoded(encoded.size(), '\0');
    std::size_t length = 0;
    // With no characters to ignore and no end pointer given, any stray character makes the
    // decoding fail instead of ending it early.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(decoded.data()), decoded.size(),
                          encoded.data(), encoded.size(), nullptr, &length, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0)
        return false;
    decoded.resize(length);
    // The first colon separates the two, so a password may contain colons and a user name may not.
    // The outputs are assigned only once the value is known to be well formed.
    const auto colon = decoded.find(':');
    if (colon == std::string::npos) return false;
    user = decoded.substr(0, colon);
    password = decoded.substr(colon + 1);
    // Overwrites the decoded name and password before the buffer is released.
    sodium_memzero(decoded.data(), decoded.size());
    return true;
}

// A colon would move the point where load splits the line, and a line feed would split the entry
// in two. The cast keeps bytes above 0x7F from counting as negative and so as control characters.
void check_user_name(std::string_view user) {
    if (user.empty() || user.size() > 256 || std::any_of(user.begin(), user.end(), [](char c) {
            return c == ':' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
        })) {
        throw std::invalid_argument(
            "a user name must be 1 to 256 characters, without ':' or control characters");
    }
}

}  // namespace

bool Network::contains(const ip::address& peer) const {
    ip::address a = peer;
    // A socket that serves both families reports an IPv4 client as an IPv4-mapped IPv6 address.
    // Unwrapping it lets the IPv4 networks apply; from here on the two families never match each
    // other.
    if (a.is_v6() && a.to_v6().is_v4_mapped()) a = ip::make_address_v4(ip::v4_mapped, a.to_v6());
    if (a.is_v4()) {
        if (v6) return false;
        const auto b = a.to_v4().to_bytes();
        return prefix_matches(b.data(), bytes.data(), prefix);
    }
    if (!v6) return false;
    const auto b = a.to_v6().to_bytes();
    return prefix_matches(b.data(), bytes.data(), prefix);
}

// Separators may be mixed and repeated, and empty text gives an empty list. One bad item throws,
// so the caller never gets part of a list.
std::vector<Network> parse_networks(std::string_view text) {
    std::vector<Network> out;
    std::size_t i = 0;
    auto separator = [](char c) { return c == ',' || c == ' ' || c == '\t' || c == ';'; };
    while (i < text.size()) {
        while (i < text.size() && separator(text[i])) ++i;
        std::size_t end = i;
        while (end < text.size() && !separator(text[end])) ++end;
        // Only separators were left before the end of the text.
        if (end == i) break;
        const std::string item(text.substr(i, end - i));
        i = end;
        const auto slash = item.find('/');
        const std::string address = item.substr(0, slash);
        boost::system::error_code ec;
        const ip::address a = ip::make_address(address, ec);
        Network n;
        if (!ec) {
            n.v6 = a.is_v6();
            const unsigned max = n.v6 ? 128 : 32;
            // An address without a slash stands for that single host.
            n.prefix = max;
            if (slash != std::string::npos) {
                const std::string bits = item.substr(slash + 1);
                // At most three digits reach stoul, so it can neither overflow nor meet a sign or
                // blank. "/33" passes the digit checks and is then refused for IPv4 because it
                // exceeds 32.
                if (bits.empty() || bits.size() > 3 ||
                    !std::all_of(bits.begin(), bits.end(),
                                 [](char c) { return c >= '0' && c <= '9'; }) ||
                    std::stoul(bits) > max) {
                    ec = boost::asio::error::invalid_argument;
                } else {
                    n.prefix = static_cast<unsigned>(std::stoul(bits));
                }
            }
            // An IPv4 address fills only the first four bytes. Bits beyond the prefix are stored
            // as written, and prefix_matches ignores them.
            if (n.v6) {
                const auto b = a.to_v6().to_bytes();
                std::copy(b.begin(), b.end(), n.bytes.begin());
            } else {
                const auto b = a.to_v4().to_bytes();
                std::copy(b.begin(), b.end(), n.bytes.begin());
            }
        }
        // A bad address and a bad prefix both arrive here through ec.
        if (ec) throw std::invalid_argument("'" + item + "' is not a network (address/prefix)");
        out.push_back(n);
    }
    return out;
}

// A fresh random key for each object, so digests from one loaded file mean nothing to another.
UserFile::UserFile() {
    randombytes_buf(digest_key_.data(), digest_key_.size());
}

std::shared_ptr<UserFile> UserFile::load(const std::filesystem::path& path) {
    // Has to precede the constructor, which already draws random bytes from libsodium.
    if (sodium_init() < 0) throw std::runtime_error("libsodium cannot start");
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read the users file " + path.string());
    std::shared_ptr<UserFile> users(new UserFile());
    std::string line;
    unsigned number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const auto first = line.find_first_not_of(" \t");
        // Blank lines and comments are skipped after being counted, so the number in an error
        // message is the line's true position.
        if (first == std::string::npos || line[first] == '#') continue;
        const auto colon = line.find(':');
        const std::string hash = colon == std::string::npos ? "" : line.substr(colon + 1);
        // A line without a colon has an empty hash and fails the prefix test. The length limit
        // leaves room for the terminating zero that verification expects within
        // crypto_pwhash_STRBYTES.
        if (colon == 0 || hash.rfind("$argon2", 0) != 0 || hash.size() >= crypto_pwhash_STRBYTES) {
            throw std::runtime_error("the users file " + path.string() + ", line " +
                                     std::to_string(number) +
                                     ", is not \"name:hash\" (add users with quorvi-call passwd)");
        }
        // If a name occurs twice, the later line wins.
        users->hashes_[line.substr(0, colon)] = hash;
    }
    return users;
}

// A keyed hash of the pair, so that verified_ can recognise a password without storing it.
std::string UserFile::digest(std::string_view user, std::string_view password) const {
    std::array<unsigned char, crypto_generichash_BYTES> out{};
    crypto_generichash_state st;
    crypto_generichash_init(&st, digest_key_.data(), digest_key_.size(), out.size());
    crypto_generichash_update(&st, reinterpret_cast<const unsigned char*>(user.data()),
                              user.size());
    // The zero byte marks where the name ends: without it "ab" with "c" and "a" with "bc" would
    // give the same digest.
    const unsigned char zero = 0;
    crypto_generichash_update(&st, &zero, 1);
    crypto_generichash_update(&st, reinterpret_cast<const unsigned char*>(password.data()),
                              password.size());
    crypto_generichash_final(&st, out.data(), out.size());
    return std::string(out.begin(), out.end());
}

// Returns nullopt when the user exists but this password has not been verified yet; the caller
// then needs verify for an answer. user is filled in as soon as the header parses, even for
// UnknownUser.
std::optional<UserFile::Verdict> UserFile::check_quickly(std::string_view authorization,
                                                         std::string& user) const {
    if (authorization.empty()) return Verdict::Missing;
    std::string password;
    if (!basic_credentials(authorization, user, password)) return Verdict::Malformed;
    if (!hashes_.contains(user)) return Verdict::UnknownUser;
    const std::string d = digest(user, password);
    sodium_memzero(password.data(), password.size());
    std::lock_guard lock(mutex_);
    if (verified_.contains(d)) return Verdict::Allowed;
    return std::nullopt;
}

// Runs Argon2, which is slow and memory-hungry on purpose, so a repeated login is meant to end at
// the quick check.
UserFile::Verdict UserFile::verify(std::string_view authorization, std::string& user) const {
    if (const auto quick = check_quickly(authorization, user)) return *quick;
    std::string password;
    // The result can be ignored: check_quickly has parsed the same value and found the user, so
    // at() below finds it too.
    basic_credentials(authorization, user, password);
    const std::string& hash = hashes_.at(user);
    const bool ok = crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
    const std::string d = digest(user, password);
    sodium_memzero(password.data(), password.size());
    // Failures are not remembered, so each wrong password costs a full hash.
    if (!ok) return Verdict::WrongPassword;
    // Taken only after hashing, so other threads are not held up meanwhile. Two threads may verify
    // the same pair at once; the second insert changes nothing.
    std::lock_guard lock(mutex_);
    // Bounded: a flood of distinct good passwords cannot grow it without end.
    if (verified_.size() >= 4096) verified_.clear();
    verified_.insert(d);
    return Verdict::Allowed;
}

std::string user_line(std::string_view user, std::string_view password) {
    check_user_name(user);
    if (sodium_init() < 0) throw std::runtime_error("libsodium cannot start");
    char hash[crypto_pwhash_STRBYTES];
    // The resulting string carries its own random salt and cost settings, so verification needs
    // nothing else, and the same password gives a different line each time.
    if (crypto_pwhash_str(hash, password.data(), password.size(),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
        throw std::runtime_error("hashing the password failed (out of memory)");
    }
    return std::string(user) + ":" + hash;
}

void set_user(const std::filesystem::path& path, std::string_view user, std::string_view password) {
    // Made first, so a refused name or failed hashing throws before any file is touched.
    const std::string entry = user_line(user, password);
    std::vector<std::string> lines;
    bool replaced = false;
    if (std::ifstream in(path); in) {
        // The colon belongs to the prefix, so "ab" does not match the line of "abc".
        const std::string prefix = std::string(user) + ":";
        for (std::string line; std::getline(in, line);) {
            if (line.rfind(prefix, 0) == 0) {
                // The new entry takes the place of the first match and further matches are
                // dropped. All other lines, comments included, keep their order.
                if (!replaced) lines.push_back(entry);
                replaced = true;
            } else {
                lines.push_back(line);
            }
        }
    }
    if (!replaced) lines.push_back(entry);

    struct stat old {};
    const bool existed = ::stat(path.c_str(), &old) == 0;
    // In the same directory, so the rename stays within one file system and can replace the old
    // file in a single step.
    const std::filesystem::path temp = path.string() + ".new";
    {
        // A newly created file gets at most mode 0640 and is closed to other users from the start.
        // The mask belongs to the whole process, so it is put back right after the open.
        const mode_t previous = ::umask(027);
        std::ofstream out(temp, std::ios::trunc);
        ::umask(previous);
        if (!out) throw std::runtime_error("cannot write " + temp.string());
        for (const auto& l : lines) out << l << '\n';
        // Brings write errors such as a full disk to light before the old file is replaced.
        out.flush();
        if (!out) throw std::runtime_error("cannot write " + temp.string());
    }
    // The server's group must still read the file it replaces.
    if (existed) {
        // The mask drops the file-type bits from st_mode. A failed chown counts only for root,
        // since ordinary users generally may not give files away.
        if (::chmod(temp.c_str(), old.st_mode & 07777) != 0 ||
            (::chown(temp.c_str(), old.st_uid, old.st_gid) != 0 && ::geteuid() == 0)) {
            std::filesystem::remove(temp);
            throw std::runtime_error("cannot give " + temp.string() + " the owner of " +
                                     path.string());
        }
    } else {
        ::chmod(temp.c_str(), 0640);
    }
    std::error_code ec;
    // A reader opening the path sees either the complete old file or the complete new one.
    std::filesystem::rename(temp, path, ec);
    if (ec) {
        std::filesystem::remove(temp);
        throw std::runtime_error("cannot replace " + path.string() + ": " + ec.message());
    }
}

// Makes text fit for a quoted place in one log line: control characters and single quotes become
// '?'. Only the first 64 bytes are kept, so 70 bytes come out as 64 plus "...". Bytes above 0x7F
// pass unchanged.
std::string loggable(std::string_view text) {
    std::string out;
    for (char c : text.substr(0, 64)) {
        const auto u = static_cast<unsigned char>(c);
        out += (u < 0x20 || u == 0x7F || c == '\'') ? '?' : c;
    }
    if (text.size() > 64) out += "...";
    return out;
}

}  // namespace quorvi::transport
