// Stored secrets: pass-phrase scrambling (checked against md5sum), the key-pair
// form under the installation's own key, and the move of older values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crypto_test_support.h"
#include "platform/registry/Registry.h"
#include "protocol/crypto/Rc4.h"
#include "protocol/crypto/StoredSecrets.h"

namespace crypto_test {
namespace {

// Checks how secrets are kept at rest, in two forms. The older form is RC4 under the MD5 digest of
// a pass phrase, tested against the md5sum command and against a direct use of CRc4. The newer
// form is encrypted with a key pair from the installation's own key folder. CStoredSecrets joins
// the two: Protect writes the newer form, while Read tells the forms apart by length and reports
// an older value so that the caller can save it again.
std::string Md5sumOf(const fs::path& file) {
    std::string out;
    // An empty result can never equal the 32 digits it is compared with, so a failed command fails
    // the test.
    if (!RunCommand("md5sum '" + file.string() + "'", &out)) return "";
    // md5sum prints the digest as 32 hex digits and then the file name, so only the digits are
    // kept.
    return out.substr(0, 32);
}

TEST_F(CryptoTest, PassPhraseKeyIsTheMd5sumOfThePassPhrase) {
    if (!HaveCommand("md5sum")) GTEST_SKIP() << "md5sum is not installed";
    const std::string phrases[] = {"",
                                   "a",
                                   "pass phrase with spaces",
                                   GetOldPassPhrase(EOldPassPhrase::Account),
                                   GetOldPassPhrase(EOldPassPhrase::Proxy),
                                   "\xC3\xA4pfel"};
    for (const std::string& phrase : phrases) {
        // The file holds exactly the bytes of the phrase, with no line end or closing zero, since
        // any extra byte would change the digest. The last phrase is 6 bytes long, because its
        // first letter takes two bytes in UTF-8.
        WriteFile(Scratch("phrase"), phrase.data(), phrase.size());
        uint8_t key[16];
        ASSERT_TRUE(protocol_crypto::PassPhraseKey(phrase, key));
        EXPECT_EQ(ToHex(key, 16), Md5sumOf(Scratch("phrase"))) << "pass phrase of " << phrase.size() << " characters";
    }
}

TEST_F(CryptoTest, PassPhraseScramblingIsRc4FromTheStartOfTheStream) {
    const std::string phrase = "secret";
    const Bytes plain = {'a', 'b', 'c', 0};
    Bytes one, two, back;
    ASSERT_TRUE(EncryptBytesWithPassPhrase(phrase, plain.data(), plain.size(), one));
    ASSERT_TRUE(EncryptBytesWithPassPhrase(phrase, plain.data(), plain.size(), two));
    // Four bytes in, four bytes out: the scrambled form has no header, padding or check value.
    EXPECT_EQ(one.size(), 4u);
    EXPECT_EQ(one, two) << "the same bytes and pass phrase give the same scrambled bytes";
    // The expected bytes are built step by step without the function under test: digest of the
    // phrase as a 16-byte key, then RC4 from its first key-stream byte.
    uint8_t key[16];
    ASSERT_TRUE(protocol_crypto::PassPhraseKey(phrase, key));
    protocol_crypto::CRc4 rc4;
    ASSERT_TRUE(rc4.SetKey(key, 16));
    Bytes expected = plain;
    rc4.Process(expected.data(), expected.size());
    EXPECT_EQ(one, expected);

    ASSERT_TRUE(DecryptBytesWithPassPhrase(phrase, one.data(), one.size(), back));
    EXPECT_EQ(back, plain);
    std::string text = "unchanged";
    // The text form ends at the first zero byte, so the four decrypted bytes give three
    // characters, while the byte form above returns all four.
    ASSERT_TRUE(DecryptWithPassPhrase(phrase, one.data(), one.size(), text));
    EXPECT_EQ(text, "abc");

    // Without a zero byte the text is every decrypted byte.
    const Bytes noZero = {'x', 'y', 'z'};
    ASSERT_TRUE(EncryptBytesWithPassPhrase("", noZero.data(), noZero.size(), one));
    ASSERT_TRUE(DecryptWithPassPhrase("", one.data(), one.size(), text));
    EXPECT_EQ(text, "xyz");
    // Nothing to scramble is fine too.
    ASSERT_TRUE(EncryptBytesWithPassPhrase(phrase, nullptr, 0, one));
    // one still held the three bytes of the previous call, so this also shows that the output is
    // replaced and not added to.
    EXPECT_TRUE(one.empty());
}

TEST_F(CryptoTest, OldPassPhrasesAreSettingsWithTheOldValuesAsDefaults) {
    const std::string account = GetOldPassPhrase(EOldPassPhrase::Account);
    const std::string proxy = GetOldPassPhrase(EOldPassPhrase::Proxy);
    EXPECT_EQ(account.size(), 22u);
    EXPECT_EQ(proxy.size(), 20u);
    // Only printable ASCII without blanks passes. A byte above 0x7F fails whether char is signed
    // or not.
    for (char c : account + proxy) EXPECT_TRUE(c > 0x20 && c < 0x7F);

    platform::registry::Key key;
    ASSERT_EQ(platform::registry::Key::Create(platform::registry::Hive::CurrentUser, OldPassPhraseKeyPath(), key),
              platform::registry::Error::Ok);
    ASSERT_EQ(key.SetString("AccountPassPhrase", "another phrase"), platform::registry::Error::Ok);
    EXPECT_EQ(GetOldPassPhrase(EOldPassPhrase::Account), "another phrase");
    // Only the account value was set, so the proxy phrase must still be its default: each setting
    // falls back on its own.
    EXPECT_EQ(GetOldPassPhrase(EOldPassPhrase::Proxy), proxy);
}

TEST_F(CryptoTest, KeyPairFormFitsTextsUpTo116Characters) {
    CSignalingEncryption keys;
    std::vector<uint8_t> out;
    EXPECT_FALSE(keys.EncryptString("x", out)) << "no key opened";
    ASSERT_TRUE(keys.OpenStoredSecretKey());
    const fs::path keyFile = KeysFolder() / kStoredSecretKeyContainer / "exchange.pem";
    EXPECT_EQ(Mode(keyFile), 0600u);

    // The lengths run from the empty text to the longest accepted one. Each gives 128 bytes, the
    // block size of a 1024-bit key, so the size of a stored value does not show the length of its
    // text.
    for (size_t length : {size_t{0}, size_t{1}, size_t{44}, size_t{116}}) {
        const std::string text(length, 'p');
        ASSERT_TRUE(keys.EncryptString(text, out)) << length;
        EXPECT_EQ(out.size(), 128u);
        // Starting from a non-empty text makes the length 0 case meaningful: decryption must
        // replace it with an empty string.
        std::string back = "old";
        ASSERT_TRUE(keys.DecryptString(out.data(), static_cast<uint32_t>(out.size()), back));
        EXPECT_EQ(back, text);
    }
    EXPECT_FALSE(keys.EncryptString(std::string(117, 'p'), out));
    EXPECT_EQ(keys.GetLastError(), static_cast<uint32_t>(ECryptoError::TooLong));

    // Randomised padding: the same text twice gives two forms.
    std::vector<uint8_t> again;
    ASSERT_TRUE(keys.EncryptString("same", out));
    ASSERT_TRUE(keys.EncryptString("same", again));
    EXPECT_NE(out, again);

    // Damaged or cut values are refused and leave the text.
    std::string text = "kept";
    // One flipped bit changes the whole RSA result, not just one character, so the value is
    // refused as a whole.
    out[5] ^= 0x40;
    EXPECT_FALSE(keys.DecryptString(out.data(), static_cast<uint32_t>(out.size()), text));
    // again is intact, but one byte short of the 128-byte block.
    EXPECT_FALSE(keys.DecryptString(again.data(), 127, text));
    EXPECT_EQ(text, "kept");
}

TEST_F(CryptoTest, KeyPairFormIsReadableOnlyWithTheInstallationsKey) {
    std::string stored;
    {
        CStoredSecrets secrets;
        ASSERT_TRUE(secrets.IsReady());
        ASSERT_TRUE(secrets.Protect("account password", stored));
    }
    // The object that protected the value is gone, so this one must get the same key from the
    // container on disk.
    CStoredSecrets later;
    std::string text;
    EXPECT_EQ(later.Read(stored, EOldPassPhrase::Account, text), EStoredSecretRead::Read);
    EXPECT_EQ(text, "account password");

    // Another installation (another TALMO_HOME) has its own key.
    const fs::path elsewhere = Scratch("other-home");
    fs::create_directories(elsewhere);
    {
        testsupport::ScopedEnvironment other;
        // A different home folder means a different key folder, so the object below cannot use the
        // pair that encrypted the value.
        other.Set("TALMO_HOME", elsewhere.string());
        CStoredSecrets secrets;
        std::string none = "none";
        EXPECT_EQ(secrets.Read(stored, EOldPassPhrase::Account, none), EStoredSecretRead::Unreadable);
        EXPECT_EQ(none, "none");
    }
}

TEST_F(CryptoTest, OlderPassPhraseValuesAreReadAndReportedForRewriting) {
    CStoredSecrets secrets;
    ASSERT_TRUE(secrets.IsReady());
    struct Case {
        const char* what;
        std::string password;
        EOldPassPhrase phrase;
    } cases[] = {
        {"account", "hunter2", EOldPassPhrase::Account},
        {"proxy", "proxy-pw", EOldPassPhrase::Proxy},
        {"43 characters and a zero byte", std::string(43, 'k'), EOldPassPhrase::Account},
    };
    for (const Case& c : cases) {
        Bytes old;
        // The zero byte is encrypted along with the password and marks its end when read back, so
        // 7 characters become 8 stored bytes.
        const std::string withZero = c.password + std::string(1, '\0');
        ASSERT_TRUE(EncryptBytesWithPassPhrase(
            GetOldPassPhrase(c.phrase), reinterpret_cast<const uint8_t*>(withZero.data()), withZero.size(), old));
        ASSERT_LT(old.size(), CStoredSecrets::kMinKeyPairFormLength);
        std::string text;
        // ReadOldForm is a success that also asks for a rewrite: the text is valid, but the stored
        // value should be saved again through Protect.
        EXPECT_EQ(secrets.Read(std::string(old.begin(), old.end()), c.phrase, text), EStoredSecretRead::ReadOldForm)
            << c.what;
        EXPECT_EQ(text, c.password);
        // Saved again, it is in key-pair form and needs no further rewriting.
        std::string stored;
        ASSERT_TRUE(secrets.Protect(text, stored));
        EXPECT_GE(stored.size(), CStoredSecrets::kMinKeyPairFormLength);
        std::string again;
        EXPECT_EQ(secrets.Read(stored, c.phrase, again), EStoredSecretRead::Read);
        EXPECT_EQ(again, c.password);
    }
}

TEST_F(CryptoTest, ValuesOf45BytesOrMoreAreKeyPairForm) {
    CStoredSecrets secrets;
    std::string text;
    // 45 bytes are never an older value, so they fail as a key-pair form.
    EXPECT_EQ(secrets.Read(std::string(45, 'x'), EOldPassPhrase::Account, text), EStoredSecretRead::Unreadable);
    // RC4 output carries no check, so 44 arbitrary bytes decrypt to something and count as read.
    // The result tells which form was used, not that the text makes sense.
    EXPECT_EQ(secrets.Read(std::string(44, 'x'), EOldPassPhrase::Account, text), EStoredSecretRead::ReadOldForm);
}

TEST_F(CryptoTest, DefaultContainerGetsItsTwoPairsOnce) {
    ASSERT_TRUE(EnsureDefaultKeyPairs());
    const fs::path folder = KeysFolder() / "default";
    // Kept from before the second call: a newly generated pair would give a different file.
    const Bytes exchange = ReadFile(folder / "exchange.pem");
    EXPECT_EQ(Mode(folder / "signature.pem"), 0600u);
    EXPECT_EQ(Mode(folder / "exchange.pem"), 0600u);
    ASSERT_TRUE(EnsureDefaultKeyPairs());
    EXPECT_EQ(ReadFile(folder / "exchange.pem"), exchange);
}

TEST_F(CryptoTest, ConfigFolderThatCannotBeMadeFailsCleanly) {
    // A file where the config folder should be.
    WriteFile(Home() / ".config", Bytes{1});
    CSignalingEncryption keys;
    EXPECT_FALSE(keys.OpenStoredSecretKey());
    EXPECT_EQ(keys.GetLastError(), static_cast<uint32_t>(ECryptoError::KeyStore));
    CSignalingEncryption signaling;
    EXPECT_FALSE(signaling.Init(kSignalingKeyContainer, PROV_RSA_FULL));
    CStoredSecrets secrets;
    EXPECT_FALSE(secrets.IsReady());
    std::string stored;
    // Without a key Protect fails, so the caller gets no stored form at all.
    EXPECT_FALSE(secrets.Protect("x", stored));
}

}  // namespace
}  // namespace crypto_test
