/*
 * Encrypts passwords for storage and decrypts them again through libsodium, with the key each
 * PasswordCipher holds. The factories check or generate a key and end in the key constructor,
 * which sets has_key_. seal() asks sealed_here(), which tries open(), so a value already sealed
 * under the same key passes through unchanged. The marker is both the prefix that identifies a
 * sealed value and the associated data of the encryption, so changing it makes values sealed
 * before unreadable.
 */
#include "module/password_cipher.h"

#include <sodium.h>

#include <fstream>
#include <sstream>
#include <vector>

namespace quorvi::module {
namespace {

// Marks a sealed value and names the scheme, so that a later one can be told apart.
constexpr std::string_view kMarker = "$qv1$";
constexpr std::size_t kNonceBytes = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr std::size_t kTagBytes = crypto_aead_xchacha20poly1305_ietf_ABYTES;
constexpr int kBase64 = sodium_base64_VARIANT_ORIGINAL;

// sodium_init() returns 1 when the library is already running, so repeated calls pass and only a
// negative result is a failure.
void ensure_sodium() {
    if (sodium_init() < 0) throw PasswordError("The encryption library could not start");
}

const unsigned char* bytes(std::string_view s) {
    return reinterpret_cast<const unsigned char*>(s.data());
}

// Lets a key file end with a line break.
std::string_view trimmed(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(" \t\r\n");
    return s.substr(first, last - first + 1);
}

}  // namespace

PasswordCipher::PasswordCipher(const Key& key) : key_(key), has_key_(true) {
    ensure_sodium();
}

// Copies hold their own key bytes, and each wipes its own here.
PasswordCipher::~PasswordCipher() {
    sodium_memzero(key_.data(), key_.size());
}

PasswordCipher PasswordCipher::from_hex(std::string_view hex) {
    ensure_sodium();
    hex = trimmed(hex);
    Key key{};
    std::size_t len = 0;
    const char* end = nullptr;
    // With an end pointer given, sodium_hex2bin can stop at a character that is no hexadecimal
    // digit and still return 0. The tests of len and end make sure that all 64 characters were
    // read and gave 32 bytes.
    if (hex.size() != 2 * kKeyBytes ||
        sodium_hex2bin(key.data(), key.size(), hex.data(), hex.size(), nullptr, &len, &end) != 0 ||
        len != kKeyBytes || end != hex.data() + hex.size()) {
        throw PasswordError("The password key must be " + std::to_string(2 * kKeyBytes) +
                            " hexadecimal digits");
    }
    PasswordCipher c(key);
    // The cipher has its own copy by now, so the local one is wiped.
    sodium_memzero(key.data(), key.size());
    return c;
}

PasswordCipher PasswordCipher::from_key_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw PasswordError("Cannot read the password key file " + file.string());
    std::ostringstream text;
    text << in.rdbuf();
    std::string hex = text.str();
    // The key text is wiped on both ways out, and the error is thrown again with the file's name
    // in front.
    try {
        auto c = from_hex(hex);
        sodium_memzero(hex.data(), hex.size());
        return c;
    } catch (const PasswordError& e) {
        sodium_memzero(hex.data(), hex.size());
        throw PasswordError("The password key file " + file.string() + ": " + e.what());
    }
}

PasswordCipher PasswordCipher::random() {
    ensure_sodium();
    Key key{};
    crypto_aead_xchacha20poly1305_ietf_keygen(key.data());
    PasswordCipher c(key);
    sodium_memzero(key.data(), key.size());
    return c;
}

std::string PasswordCipher::key_hex() const {
    if (!has_key_) return {};
    // sodium_bin2hex also writes a terminating zero, hence 65 characters, of which the last is
    // dropped.
    std::string hex(2 * kKeyBytes + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), key_.data(), key_.size());
    hex.pop_back();
    return hex;
}

bool PasswordCipher::is_sealed(std::string_view stored) {
    return stored.starts_with(kMarker);
}

// The marker must be tested first: open() returns unmarked text without an error, so plain text
// would otherwise count as sealed.
bool PasswordCipher::sealed_here(std::string_view value) const {
    if (!has_key_ || !is_sealed(value)) return false;
    try {
        std::string plain = open(value);
        sodium_memzero(plain.data(), plain.size());
        return true;
    } catch (const PasswordError&) {
        return false;
    }
}

std::string PasswordCipher::seal(std::string_view plain) const {
    // Tested before the key, so an empty password can be stored even when no key is configured.
    if (plain.empty()) return {};
    if (!has_key_) {
        throw PasswordError(
            "Passwords cannot be stored: no password key is configured (PasswordKeyFile in "
            "[Servidor] of Srv.ini, or the QUORVI_PASSWORD_KEY variable)");
    }
    // A value sealed under another key, or a password that merely begins with the marker, fails
    // this test and is encrypted like other text.
    if (sealed_here(plain)) return std::string(plain);
    // Nonce, ciphertext and tag lie in one buffer. An 8-character password takes 24 + 8 + 16 = 48
    // bytes, which is 64 Base64 characters, or 69 with the marker.
    std::vector<unsigned char> box(kNonceBytes + plain.size() + kTagBytes);
    // The nonce is new on each call, so sealing one password twice gives different texts; stored
    // values cannot be compared to find equal passwords.
    randombytes_buf(box.data(), kNonceBytes);
    unsigned long long sealed_len = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(box.data() + kNonceBytes, &sealed_len, bytes(plain),
                                               plain.size(), bytes(kMarker), kMarker.size(),
                                               nullptr, box.data(), key_.data());
    std::string out(kMarker);
    std::string b64(sodium_base64_ENCODED_LEN(box.size(), kBase64), '\0');
    sodium_bin2base64(b64.data(), b64.size(), box.data(), box.size(), kBase64);
    b64.resize(b64.size() - 1);  // the terminating zero
    return out + b64;
}

std::string PasswordCipher::open(std::string_view stored) const {
    if (!is_sealed(stored)) return std::string(stored);
    if (!has_key_) {
        throw PasswordError(
            "A stored password cannot be read: no password key is configured (PasswordKeyFile "
            "in [Servidor] of Srv.ini, or the QUORVI_PASSWORD_KEY variable)");
    }
    const std::string_view b64 = stored.substr(kMarker.size());
    // An upper bound for the decoded size: 64 characters give 51 bytes of room for 48, and the
    // extra 3 cover an incomplete group.
    std::vector<unsigned char> box(b64.size() / 4 * 3 + 3);
    std::size_t box_len = 0;
    const char* end = nullptr;
    // The end test rejects characters left over after the Base64 text. The minimum length keeps
    // the unsigned subtraction for the plain text's size from wrapping around.
    if (sodium_base642bin(box.data(), box.size(), b64.data(), b64.size(), nullptr, &box_len, &end,
                          kBase64) != 0 ||
        end != b64.data() + b64.size() || box_len < kNonceBytes + kTagBytes) {
        throw PasswordError("A stored password is damaged");
    }
    std::string plain(box_len - kNonceBytes - kTagBytes, '\0');
    unsigned long long plain_len = 0;
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(reinterpret_cast<unsigned char*>(plain.data()),
                                                   &plain_len, nullptr, box.data() + kNonceBytes,
                                                   box_len - kNonceBytes, bytes(kMarker),
                                                   kMarker.size(), box.data(), key_.data()) != 0) {
        throw PasswordError(
            "A stored password cannot be read with the configured password key: the key is not "
            "the one that stored it, or the value was altered");
    }
    plain.resize(plain_len);
    return plain;
}

}  // namespace quorvi::module
