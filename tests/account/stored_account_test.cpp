// The stored account in the user's profile: the first start, the user
// name's length, automatic logon, the password's forms, another user's value
// and a key pair that cannot be opened.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "account/StoredAccount.h"
#include "platform/registry/Registry.h"
#include "protocol/crypto/StoredSecrets.h"
#include "tests/protocol/crypto/crypto_test_support.h"
#include "tests/support/Home.h"

namespace {

namespace reg = platform::registry;
using account::CStoredAccount;
using account::ProfileKey;

class StoredAccountTest : public crypto_test::CryptoTest {
protected:
    static reg::Key Accounts() {
        reg::Key key;
        EXPECT_EQ(reg::Key::Create(reg::Hive::CurrentUser, ProfileKey("Accounts"), key), reg::Error::Ok);
        return key;
    }
    // "Password" as it stands; "<none>" when missing.
    static std::string Stored() {
        std::string stored;
        return Accounts().QueryBinary("Password", stored) == reg::Error::Ok ? stored : "<none>";
    }
    static std::string Marker() {
        std::string marker;
        Accounts().QueryString("", marker);
        return marker;
    }
    static uint32_t AutoLogon() {
        uint32_t value = 99;
        Accounts().QueryDword("AutoLogon", value);
        return value;
    }
    static std::string KeyPairForm(const std::string& text) {
        CStoredSecrets secrets;
        std::string stored;
        EXPECT_TRUE(secrets.Protect(text, stored));
        return stored;
    }
};

TEST_F(StoredAccountTest, AFirstStartHasNoAccountAndLeavesAnEmptyPasswordBehind) {
    CStoredAccount account;
    EXPECT_EQ(account.GetUsername(), "");
    EXPECT_FALSE(account.GetAutoLogon());
    EXPECT_EQ(account.GetPassword(), "");
    EXPECT_EQ(Stored(), "");
    EXPECT_EQ(Marker(), "");
}

TEST_F(StoredAccountTest, CredentialsAreStoredWithTheirPasswordOnlyWithAutomaticLogon) {
    const std::string name45 = "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHI";
    ASSERT_EQ(name45.size(), 45u);
    struct Case {
        const char* name;
        std::string user;
        bool autoLogon;
        std::string storedUser;
        std::string password;  // what GetPassword returns afterwards
    } cases[] = {
        {"automatic logon", "alice", true, "alice", "alice's secret"},
        {"45 characters keep their first 39", name45, true, name45.substr(0, 39), "alice's secret"},
        {"characters, not bytes", std::string(38, 'a') + "\xC3\xA9\xC3\xA9", true, std::string(38, 'a') + "\xC3\xA9",
         "alice's secret"},
        {"automatic logon off: no password kept", "bob", false, "bob", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string password = "alice's secret";
        {
            CStoredAccount account;
            account.SetCredentials(c.user, password, c.autoLogon);
            EXPECT_EQ(password, "");  // the caller's copy is wiped
            EXPECT_EQ(account.GetUsername(), c.storedUser);
            EXPECT_EQ(account.GetAutoLogon(), c.autoLogon);
        }
        EXPECT_EQ(Marker(), "1");
        EXPECT_EQ(AutoLogon(), c.autoLogon ? 1u : 0u);
        EXPECT_EQ(Stored().find("secret"), std::string::npos);
        if (!c.autoLogon) {
            EXPECT_EQ(Stored(), "");
        }
        CStoredAccount again;
        EXPECT_EQ(again.GetUsername(), c.storedUser);
        EXPECT_EQ(CStoredAccount::GetLastUsername(), c.storedUser);
        EXPECT_EQ(again.GetAutoLogon(), c.autoLogon);
        EXPECT_EQ(again.GetPassword(), c.password);
    }
}

TEST_F(StoredAccountTest, AutomaticLogonCountsOnlyWhenItIsOne) {
    reg::Key accounts = Accounts();
    for (uint32_t value : {0u, 1u, 2u}) {
        accounts.SetDword("AutoLogon", value);
        CStoredAccount account;
        EXPECT_EQ(account.GetAutoLogon(), value == 1) << value;
    }
}

TEST_F(StoredAccountTest, ThePasswordIsReadOnlyInKeyPairForm) {
    std::vector<uint8_t> scrambled;
    const std::string plain = "older secret";
    ASSERT_TRUE(EncryptBytesWithPassPhrase(GetOldPassPhrase(EOldPassPhrase::Account),
                                           reinterpret_cast<const uint8_t*>(plain.data()), plain.size(), scrambled));
    struct Case {
        const char* name;
        std::string stored;
        std::string marker;
        std::string password;
        std::string markerAfter;
    } cases[] = {
        {"key-pair form without the marker: read, the marker set", KeyPairForm("kept"), "", "kept", "1"},
        {"key-pair form with the marker", KeyPairForm("kept"), "1", "kept", "1"},
        {"the older scrambled form is not read: cleared", std::string(scrambled.begin(), scrambled.end()), "", "", ""},
        {"a short value under the marker: cleared", std::string(20, 'x'), "1", "", "1"},
        {"an empty value is no password and sets no marker", "", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reg::Key accounts = Accounts();
        accounts.SetString("Username", "alice");
        accounts.SetBinary("Password", c.stored);
        accounts.SetString("", c.marker);
        CStoredAccount account;
        EXPECT_EQ(account.GetPassword(), c.password);
        EXPECT_EQ(Stored(), c.password.empty() ? "" : c.stored);
        EXPECT_EQ(Marker(), c.markerAfter);
    }
}

TEST_F(StoredAccountTest, AnotherUsersValueIsClearedOnTheFirstRead) {
    // A value made with another user's key pair (another home).
    std::string foreign;
    {
        testsupport::ScopedTalmoHome other("talmo-other-user");
        ASSERT_TRUE(other.Made());
        foreign = KeyPairForm("not yours");
    }
    reg::Key accounts = Accounts();
    accounts.SetString("Username", "alice");
    accounts.SetBinary("Password", foreign);
    CStoredAccount account;
    EXPECT_EQ(account.GetPassword(), "");
    EXPECT_EQ(Stored(), "");
    EXPECT_EQ(account.GetPassword(), "");
}

TEST_F(StoredAccountTest, AKeyPairThatCannotBeOpenedNeverClearsThePassword) {
    const std::string stored = KeyPairForm("still there");
    reg::Key accounts = Accounts();
    accounts.SetBinary("Password", stored);
    // The key folder is a file for a while: no key pair can be opened.
    const auto keys = KeysFolder();
    const auto aside = Scratch("keys-aside");
    std::filesystem::rename(keys, aside);
    { std::ofstream(keys.string()) << "in the way"; }
    {
        CStoredAccount account;
        EXPECT_EQ(account.GetPassword(), "");
        EXPECT_EQ(Stored(), stored);
    }
    std::filesystem::remove(keys);
    std::filesystem::rename(aside, keys);
    CStoredAccount account;
    EXPECT_EQ(account.GetPassword(), "still there");
}

// A logon whose password is not to be remembered: the kernel still logs on
// (and on again) with it, but it is neither written nor given as stored,
// and it goes with the next credentials, another user or a release.
TEST_F(StoredAccountTest, APasswordNotToBeRememberedIsHeldForTheLogonOnly) {
    CStoredAccount account;
    std::string password = "bob's secret";
    account.SetCredentials("bob", password, false, false);
    EXPECT_EQ(password, "");
    EXPECT_EQ(Stored(), "");
    EXPECT_EQ(AutoLogon(), 0u);
    EXPECT_EQ(account.GetPassword(), "");
    EXPECT_EQ(account.GetLogonPassword(), "bob's secret");
    EXPECT_EQ(account.GetLogonPassword(), "bob's secret");  // the reconnects read it again
    EXPECT_EQ(CStoredAccount().GetLogonPassword(), "");     // never outside this run
    EXPECT_EQ(CStoredAccount::GetLastUsername(), "bob");

    account.SetUsername("bob");
    EXPECT_EQ(account.GetLogonPassword(), "bob's secret");
    account.SetUsername("carol");
    EXPECT_EQ(account.GetLogonPassword(), "");

    password = "bob's secret";
    account.SetCredentials("bob", password, false, false);
    account.ReleasePasswordData();
    EXPECT_EQ(account.GetLogonPassword(), "");

    // Remembered: stored as ever, and the held one is gone.
    password = "held";
    account.SetCredentials("bob", password, false, false);
    password = "remembered";
    account.SetCredentials("bob", password, true, true);
    EXPECT_NE(Stored(), "");
    EXPECT_EQ(account.GetLogonPassword(), "remembered");
    EXPECT_EQ(CStoredAccount().GetPassword(), "remembered");
}

}  // namespace
