#pragma once

#include <array>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quorvi::module {

// A password could not be sealed or opened: no key is configured, the key is not the one that
// sealed it, or the stored value was altered.
class PasswordError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Keeps stored passwords encrypted at rest with authenticated encryption
// (XChaCha20-Poly1305). A sealed value is text: a marker, then Base64 of nonce and ciphertext,
// so it fits the text columns that used to hold the password itself. Values without the marker
// were stored before encryption existed and are given back as stored.
class PasswordCipher {
  public:
    static constexpr std::size_t kKeyBytes = 32;
    using Key = std::array<unsigned char, kKeyBytes>;

    // No key: stored values open only when they were never sealed; sealing refuses.
    PasswordCipher() = default;
    explicit PasswordCipher(const Key& key);
    ~PasswordCipher();
    PasswordCipher(const PasswordCipher&) = default;
    PasswordCipher& operator=(const PasswordCipher&) = default;

    // A key of 64 hexadecimal digits (surrounding blanks ignored); throws PasswordError.
    static PasswordCipher from_hex(std::string_view hex);
    // The key file holds the 64 hexadecimal digits; throws PasswordError naming the file.
    static PasswordCipher from_key_file(const std::filesystem::path& file);
    // A fresh random key, for tests and for tools that create a key file.
    static PasswordCipher random();
    std::string key_hex() const;

    bool has_key() const { return has_key_; }

    // The value to store for `plain`. The empty text stays empty: it is no password. A value
    // this key sealed is stored as it is: a client that writes back what a raw read of the
    // table gave it (GetGenerico) must not have the password sealed twice.
    std::string seal(std::string_view plain) const;
    // The password of a stored value.
    std::string open(std::string_view stored) const;
    static bool is_sealed(std::string_view stored);
    // Sealed by this key and unaltered.
    bool sealed_here(std::string_view value) const;

  private:
    Key key_{};
    bool has_key_ = false;
};

}  // namespace quorvi::module
