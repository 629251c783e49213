// Stored passwords: sealed with the configured key, opened only with it, and values stored
// before encryption existed given back as they are.
#include <gtest/gtest.h>

#include <unistd.h>
#include <fstream>
#include <vector>

#include "module/password_cipher.h"

namespace quorvi::module {
namespace {

// The result always differs from the input, even when the last character is already 'A'. The
// string must not be empty, as back() needs a character.
std::string flip_last_character(std::string s) {
    s.back() = s.back() == 'A' ? 'B' : 'A';
    return s;
}

TEST(PasswordCipher, SealedValuesOpenToThePasswordAndHideIt) {
    const auto cipher = PasswordCipher::random();
    // The list runs from a single character to 300, with multi-byte text in between. A lone "@"
    // can be searched for in the stored text because base64 never produces it, whereas a single
    // letter could turn up by chance.
    for (const std::string& plain :
         std::vector<std::string>{"@", "s3nh@ segura", "ação çedilha €", std::string(300, 'x')}) {
        const std::string stored = cipher.seal(plain);
        EXPECT_TRUE(PasswordCipher::is_sealed(stored));
        EXPECT_EQ(stored.find(plain), std::string::npos);
        EXPECT_EQ(cipher.open(stored), plain);
    }
    // A fresh nonce each time: equal passwords are not told apart by their stored values.
    EXPECT_NE(cipher.seal("igual"), cipher.seal("igual"));
}

// An empty password is stored as empty, not sealed. Text without the sealed form comes back as it
// is, even from a cipher that has no key.
TEST(PasswordCipher, EmptyAndOlderValuesPassUnchanged) {
    const auto cipher = PasswordCipher::random();
    EXPECT_EQ(cipher.seal(""), "");
    EXPECT_EQ(cipher.open(""), "");
    EXPECT_EQ(cipher.open("senha antiga"), "senha antiga");
    EXPECT_EQ(PasswordCipher().open("senha antiga"), "senha antiga");
}

// A client that writes back the stored value a raw read gave it: sealed once, not twice. A
// text that only looks sealed, or was sealed under another key, is a password like any other.
TEST(PasswordCipher, AValueSealedWithThisKeyIsStoredAsItIs) {
    const auto cipher = PasswordCipher::random();
    const std::string stored = cipher.seal("1234");
    EXPECT_EQ(cipher.seal(stored), stored);
    for (const std::string& look_alike :
         {PasswordCipher::random().seal("1234"), flip_last_character(stored), std::string("$qv1$"),
          std::string("$qv1$não")}) {
        const std::string again = cipher.seal(look_alike);
        EXPECT_NE(again, look_alike);
        EXPECT_EQ(cipher.open(again), look_alike);
    }
}

TEST(PasswordCipher, OnlyTheKeyThatSealedAValueOpensItUnaltered) {
    const auto cipher = PasswordCipher::random();
    const std::string stored = cipher.seal("segredo");
    // Each random() makes its own key, so this second cipher cannot open the value.
    EXPECT_THROW(PasswordCipher::random().open(stored), PasswordError);
    EXPECT_THROW(cipher.open(flip_last_character(stored)), PasswordError);
    // The cut value still starts like a sealed one, so it must raise an error and not be returned
    // as an older plain password. The same holds for the malformed text on the next line.
    EXPECT_THROW(cipher.open(stored.substr(0, 20)), PasswordError);
    EXPECT_THROW(cipher.open("$qv1$not base64!"), PasswordError);
}

TEST(PasswordCipher, WithoutAKeyNothingIsSealedAndTheMessageSaysWhy) {
    const PasswordCipher none;
    EXPECT_FALSE(none.has_key());
    try {
        none.seal("segredo");
        // Reached only if seal() returned normally, so a missing exception fails the test.
        FAIL() << "sealed without a key";
    } catch (const PasswordError& e) {
        EXPECT_NE(std::string(e.what()).find("no password key is configured"), std::string::npos);
        EXPECT_NE(std::string(e.what()).find("PasswordKeyFile"), std::string::npos);
    }
    // Unlike older plain text, a sealed value cannot be given back without a key.
    EXPECT_THROW(none.open(PasswordCipher::random().seal("segredo")), PasswordError);
}

TEST(PasswordCipher, KeysComeFromHexTextOrAKeyFile) {
    const auto cipher = PasswordCipher::random();
    const std::string stored = cipher.seal("segredo");
    // The added line feed must be ignored, as a key file usually ends with one.
    EXPECT_EQ(PasswordCipher::from_hex(cipher.key_hex() + "\n").open(stored), "segredo");

    // The process id keeps test runs going on at the same time from sharing a file.
    const std::string path = ::testing::TempDir() + "quorvi-key-" + std::to_string(getpid());
    // The stream is a temporary, so the file is flushed and closed before the next line reads it.
    std::ofstream(path) << cipher.key_hex() << "\n";
    EXPECT_EQ(PasswordCipher::from_key_file(path).open(stored), "segredo");
    std::remove(path.c_str());

    for (const std::string& bad :
         std::vector<std::string>{"", "abc", std::string(64, 'g'), cipher.key_hex() + "00"})
        EXPECT_THROW(PasswordCipher::from_hex(bad), PasswordError) << bad;
    // Relies on the file having been removed above, and the error must name the path.
    try {
        PasswordCipher::from_key_file(path);
        FAIL() << "read a missing key file";
    } catch (const PasswordError& e) {
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos);
    }
}

}  // namespace
}  // namespace quorvi::module
