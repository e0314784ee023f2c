// The stored account in the user's profile: its password in each stored
// form, the connection flag and the proxy's credentials.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "account/StoredAccount.h"
#include "platform/registry/Registry.h"
#include "protocol/crypto/StoredSecrets.h"
#include "tests/protocol/crypto/crypto_test_support.h"

namespace {

namespace reg = platform::registry;
using account::CStoredAccount;
using account::ProfileKey;

class StoredAccountTest : public crypto_test::CryptoTest {
protected:
    static reg::Key Section(const char* name) {
        reg::Key key;
        EXPECT_EQ(reg::Key::Create(reg::Hive::CurrentUser, ProfileKey(name), key), reg::Error::Ok);
        return key;
    }
    static std::string OldForm(const std::string& text, EOldPassPhrase which) {
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(EncryptBytesWithPassPhrase(GetOldPassPhrase(which), reinterpret_cast<const uint8_t*>(text.data()),
                                               text.size(), bytes));
        return std::string(bytes.begin(), bytes.end());
    }
    static bool HasPassword(std::string& stored) {
        return Section("Accounts").QueryBinary("Password", stored) == reg::Error::Ok;
    }

    CStoredAccount m_account;
};

TEST_F(StoredAccountTest, NothingStoredReadsAsNothing) {
    EXPECT_EQ(m_account.GetUsername(), "");
    EXPECT_EQ(m_account.GetPassword(), "");
    EXPECT_FALSE(m_account.GetNextTimeConnectViaZup());
    std::string user = "x", password = "y";
    EXPECT_FALSE(m_account.GetProxyCredentials(user, password));
    EXPECT_EQ(user, "");
    EXPECT_EQ(password, "");
}

TEST_F(StoredAccountTest, ThePasswordIsReadInEachFormAndKeptInKeyPairForm) {
    reg::Key accounts = Section("Accounts");
    ASSERT_EQ(accounts.SetString("Username", "alice"), reg::Error::Ok);
    EXPECT_EQ(m_account.GetUsername(), "alice");

    // Key-pair form: read as it stands.
    CStoredSecrets secrets;
    std::string keyPair;
    ASSERT_TRUE(secrets.Protect("secret one", keyPair));
    ASSERT_EQ(accounts.SetBinary("Password", keyPair), reg::Error::Ok);
    EXPECT_EQ(m_account.GetPassword(), "secret one");
    std::string stored;
    ASSERT_TRUE(HasPassword(stored));
    EXPECT_EQ(stored, keyPair);

    // The older form: read, then kept in key-pair form.
    const std::string old = OldForm("secret two", EOldPassPhrase::Account);
    ASSERT_EQ(accounts.SetBinary("Password", old), reg::Error::Ok);
    EXPECT_EQ(m_account.GetPassword(), "secret two");
    ASSERT_TRUE(HasPassword(stored));
    EXPECT_NE(stored, old);
    std::string again;
    EXPECT_EQ(secrets.Read(stored, EOldPassPhrase::Account, again), EStoredSecretRead::Read);
    EXPECT_EQ(again, "secret two");
    EXPECT_EQ(m_account.GetPassword(), "secret two");

    // Unreadable: deleted, nothing returned.
    ASSERT_EQ(accounts.SetBinary("Password", std::string(256, 'x')), reg::Error::Ok);
    EXPECT_EQ(m_account.GetPassword(), "");
    EXPECT_FALSE(HasPassword(stored));
}

TEST_F(StoredAccountTest, TheZupFlagIsKeptAndTheProxyCredentialsCountOnlyWhenSwitchedOn) {
    m_account.SetNextTimeConnectViaZup(true);
    EXPECT_TRUE(m_account.GetNextTimeConnectViaZup());
    m_account.SetNextTimeConnectViaZup(false);
    EXPECT_FALSE(m_account.GetNextTimeConnectViaZup());

    reg::Key connection = Section("Connection");
    ASSERT_EQ(connection.SetString("ProxyUsername", "proxyuser"), reg::Error::Ok);
    ASSERT_EQ(connection.SetBinary("ProxyPassword", OldForm("proxypass", EOldPassPhrase::Proxy)), reg::Error::Ok);
    std::string user, password;
    EXPECT_FALSE(m_account.GetProxyCredentials(user, password));  // authentication not switched on
    ASSERT_EQ(connection.SetDword("ProxyAuthentication", 1), reg::Error::Ok);
    EXPECT_TRUE(m_account.GetProxyCredentials(user, password));
    EXPECT_EQ(user, "proxyuser");
    EXPECT_EQ(password, "proxypass");
    ASSERT_EQ(connection.SetDword("ProxyAuthentication", 0), reg::Error::Ok);
    EXPECT_FALSE(m_account.GetProxyCredentials(user, password));
    EXPECT_EQ(password, "");
}

}  // namespace
