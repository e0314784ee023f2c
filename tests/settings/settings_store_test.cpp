// The settings of the logged-on account in the user's profile: defaults,
// the older caller-ID value, the outdated section, setters, the reset, a
// round trip with the proxy's password in key-pair form, a save that cannot
// write, and the Zup transport's texts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "platform/registry/Registry.h"
#include "protocol/crypto/StoredSecrets.h"
#include "settings/SettingsStore.h"
#include "tests/support/Home.h"

namespace {

namespace reg = platform::registry;
namespace fs = std::filesystem;
using settings::AppKeyPath;
using settings::CSettingsQuennix;

class SettingsStoreTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_home.emplace("talmo-settings").Made()); }
    void TearDown() override { m_home.reset(); }

    // The account's section, made when missing.
    static reg::Key Section(const std::string& user, const std::string& section) {
        reg::Key key;
        EXPECT_EQ(reg::Key::Create(reg::Hive::CurrentUser, AppKeyPath(user + "\\" + section), key), reg::Error::Ok);
        return key;
    }
    static bool Exists(const std::string& path) {
        reg::Key key;
        return reg::Key::Open(reg::Hive::CurrentUser, AppKeyPath(path), key) == reg::Error::Ok;
    }
    static std::vector<std::string> SubKeys(const std::string& path) {
        reg::Key key;
        std::vector<std::string> names;
        if (reg::Key::Open(reg::Hive::CurrentUser, AppKeyPath(path), key) == reg::Error::Ok) key.GetSubKeyNames(names);
        return names;
    }

    std::optional<testsupport::ScopedTalmoHome> m_home;
};

// What a new object and a reset hold; every account value that is missing
// reads the same.
void ExpectDefaults(const CSettingsQuennix& s, const std::string& expandedGroups = "") {
    EXPECT_FALSE(s.GetProxyAuthentication());
    EXPECT_EQ(s.GetProxyUsername(), "");
    EXPECT_EQ(s.GetProxyPassword(), "");
    EXPECT_FALSE(s.GetNextTimeConnectViaZup());
    EXPECT_FALSE(s.GetVoiceMailEnabled());
    EXPECT_EQ(s.GetVoiceMailDelay(), 25);
    EXPECT_FALSE(s.GetNotifyBySms());
    EXPECT_EQ(s.GetNotifyNumbers(), "");
    EXPECT_FALSE(s.GetRemotePlayback());
    EXPECT_EQ(s.GetRemotePlaybackNumbers(), "");
    EXPECT_FALSE(s.GetUseCustomWelcomeMessage());
    EXPECT_EQ(s.GetCallerIdForSms(), "");
    EXPECT_EQ(s.GetCallerId(), "");
    EXPECT_EQ(s.GetMaxMostUsedContactListItems(), 10);
    EXPECT_EQ(s.GetMyDisplayPicture(), "");
    EXPECT_EQ(s.GetExpandedGroups(), expandedGroups);
    EXPECT_EQ(s.GetChatHistoryStyleSheet(), 1);
    EXPECT_TRUE(s.GetShowMostUsedContactList());
    EXPECT_FALSE(s.GetShowYourOutlookContacts());
}

struct StoreCase {
    const char* name;
    std::function<void()> before;                 // the profile before the load of "alice"
    std::function<void(CSettingsQuennix&)> act;   // after the load
    std::function<void(CSettingsQuennix&)> then;  // the object and the profile afterwards
};

TEST_F(SettingsStoreTest, Cases) {
    const auto nothing = [] {};
    const auto save = [](CSettingsQuennix& s) { s.Save(); };
    const StoreCase cases[] = {
        {"a new account: created empty, the defaults, a save writes nothing", nothing, save,
         [](CSettingsQuennix& s) {
             ExpectDefaults(s);
             EXPECT_FALSE(s.IsModified());
             EXPECT_TRUE(Exists("alice"));
             EXPECT_TRUE(SubKeys("alice").empty());
         }},
        {"empty sections: every missing value reads as its default",
         [] {
             for (const char* section : {"Connection", "VoiceMail", "CallerId", "DisplayPicture", "GroupStatus",
                                         "Revision", "View", "Advanced", "Misc"})
                 Section("alice", section);
             Section("alice", "Misc").SetDword("Other", 3);
         },
         nullptr, [](CSettingsQuennix& s) { ExpectDefaults(s); }},
        {"the older caller ID for SMS is moved to its name once",
         [] { Section("alice", "CallerId").SetString("LastSelectedCallerId", "+4930123"); }, nullptr,
         [](CSettingsQuennix& s) {
             EXPECT_EQ(s.GetCallerIdForSms(), "+4930123");
             std::string text;
             EXPECT_EQ(Section("alice", "CallerId").QueryString("CallerIdForSMS", text), reg::Error::Ok);
             EXPECT_EQ(text, "+4930123");
             EXPECT_EQ(Section("alice", "CallerId").QueryString("LastSelectedCallerId", text), reg::Error::NotFound);
         }},
        {"with both caller IDs for SMS the newer name wins and the older stays",
         [] {
             Section("alice", "CallerId").SetString("LastSelectedCallerId", "+111");
             Section("alice", "CallerId").SetString("CallerIdForSMS", "+222");
         },
         nullptr,
         [](CSettingsQuennix& s) {
             EXPECT_EQ(s.GetCallerIdForSms(), "+222");
             std::string text;
             EXPECT_EQ(Section("alice", "CallerId").QueryString("LastSelectedCallerId", text), reg::Error::Ok);
         }},
        {"the outdated call settings are removed with everything below them",
         [] {
             Section("alice", "CallSettings\\Inner\\Deeper").SetDword("x", 1);
             Section("alice", "VoiceMail").SetDword("Delay", 40);
         },
         nullptr,
         [](CSettingsQuennix& s) {
             EXPECT_FALSE(Exists("alice\\CallSettings"));
             EXPECT_EQ(s.GetVoiceMailDelay(), 40);
         }},
        {"a setter given the current value changes nothing and a save writes nothing", nothing,
         [](CSettingsQuennix& s) {
             EXPECT_FALSE(s.SetVoiceMailDelay(25));
             EXPECT_FALSE(s.SetShowMostUsedContactList(true));
             EXPECT_FALSE(s.SetCallerId(""));
             EXPECT_FALSE(s.IsModified());
             s.Save();
         },
         [](CSettingsQuennix&) { EXPECT_TRUE(SubKeys("alice").empty()); }},
        {"a reset keeps only the expanded groups, and then a save is no save",
         [] {
             Section("alice", "GroupStatus").SetString("ExpandedGroups", "1;4");
             Section("alice", "VoiceMail").SetDword("Enabled", 1);
             Section("alice", "Misc").SetDword("CashedBestWanNumber", 3);
         },
         [](CSettingsQuennix& s) {
             EXPECT_TRUE(s.GetVoiceMailEnabled());
             EXPECT_TRUE(s.SetCallerId("+49"));
             s.ResetSessionData();
             s.Save();
         },
         [](CSettingsQuennix& s) {
             ExpectDefaults(s, "1;4");
             EXPECT_TRUE(s.IsModified());  // nobody to save for until the next load
             EXPECT_FALSE(Exists("alice\\CallerId"));
         }},
        {"a flag reads as on for any value but 0, a number as signed",
         [] {
             Section("alice", "View").SetDword("ShowYourOutlookContacts", 7);
             Section("alice", "View").SetDword("ShowMostUsedContactList", 0);
             Section("alice", "Misc").SetDword("CashedBestWanNumber", 0xFFFFFFFEu);
         },
         nullptr,
         [](CSettingsQuennix& s) {
             EXPECT_TRUE(s.GetShowYourOutlookContacts());
             EXPECT_FALSE(s.GetShowMostUsedContactList());
             EXPECT_TRUE(s.SetCashedBestWanNumber(-1));  // it was -2
         }},
    };
    for (const StoreCase& c : cases) {
        SCOPED_TRACE(c.name);
        reg::DeleteKeyTree(reg::Hive::CurrentUser, AppKeyPath());
        c.before();
        CSettingsQuennix s;
        s.Load("alice");
        EXPECT_FALSE(s.IsModified());
        if (c.act) c.act(s);
        c.then(s);
    }
}

TEST_F(SettingsStoreTest, AnEmptyUserNameOrOneThatNamesAnotherKeyTouchesNoKey) {
    CSettingsQuennix s;
    EXPECT_TRUE(s.SetVoiceMailEnabled(true));
    s.Load("");
    EXPECT_TRUE(s.GetVoiceMailEnabled());
    EXPECT_TRUE(s.IsModified());
    s.ResetSessionData();
    s.Load("..\\Zup");
    EXPECT_TRUE(s.SetCallerId("+1"));
    s.Save();
    EXPECT_TRUE(s.IsModified());  // nowhere to write: kept
    EXPECT_TRUE(SubKeys("").empty());
}

TEST_F(SettingsStoreTest, EveryValueSurvivesASaveAndTheProxyPasswordIsKeptInKeyPairForm) {
    {
        CSettingsQuennix s;
        s.Load("bob");
        EXPECT_TRUE(s.SetProxyAuthentication(true));
        EXPECT_TRUE(s.SetProxyUsername("proxyuser"));
        EXPECT_TRUE(s.SetProxyPassword("proxy secret"));
        EXPECT_TRUE(s.SetNextTimeConnectViaZup(true));
        EXPECT_TRUE(s.SetVoiceMailEnabled(true));
        EXPECT_TRUE(s.SetVoiceMailDelay(12));
        EXPECT_TRUE(s.SetNotifyBySms(true));
        EXPECT_TRUE(s.SetNotifyNumbers("+1;+2"));
        EXPECT_TRUE(s.SetRemotePlayback(true));
        EXPECT_TRUE(s.SetRemotePlaybackNumbers("+3"));
        EXPECT_TRUE(s.SetUseCustomWelcomeMessage(true));
        EXPECT_TRUE(s.SetCallerIdForSms("+4"));
        EXPECT_TRUE(s.SetCallerId("+5"));
        EXPECT_TRUE(s.SetMaxMostUsedContactListItems(20));
        EXPECT_TRUE(s.SetMyDisplayPicture("me.png"));
        EXPECT_TRUE(s.SetExpandedGroups("2"));
        EXPECT_TRUE(s.SetChatHistoryStyleSheet(2));
        EXPECT_TRUE(s.SetShowMostUsedContactList(false));
        EXPECT_TRUE(s.SetShowYourOutlookContacts(true));
        EXPECT_TRUE(s.SetCashedBestWanNumber(-1) == false && s.SetCashedBestWanNumber(4));
        s.Save();
        EXPECT_FALSE(s.IsModified());
    }
    std::string stored;
    ASSERT_EQ(Section("bob", "Connection").QueryBinary("ProxyPassword", stored), reg::Error::Ok);
    EXPECT_GE(stored.size(), CStoredSecrets::kMinKeyPairFormLength);
    EXPECT_EQ(stored.find("proxy secret"), std::string::npos);
    uint32_t wan = 0;
    EXPECT_EQ(Section("bob", "Misc").QueryDword("CashedBestWanNumber", wan), reg::Error::Ok);
    EXPECT_EQ(wan, 4u);

    CSettingsQuennix s;
    s.Load("bob");
    std::string user, password;
    EXPECT_TRUE(s.GetProxyCredentials(user, password));
    EXPECT_EQ(user, "proxyuser");
    EXPECT_EQ(password, "proxy secret");
    EXPECT_TRUE(s.GetNextTimeConnectViaZup());
    EXPECT_TRUE(s.GetVoiceMailEnabled());
    EXPECT_EQ(s.GetVoiceMailDelay(), 12);
    EXPECT_TRUE(s.GetNotifyBySms());
    EXPECT_EQ(s.GetNotifyNumbers(), "+1;+2");
    EXPECT_TRUE(s.GetRemotePlayback());
    EXPECT_EQ(s.GetRemotePlaybackNumbers(), "+3");
    EXPECT_TRUE(s.GetUseCustomWelcomeMessage());
    EXPECT_EQ(s.GetCallerIdForSms(), "+4");
    EXPECT_EQ(s.GetCallerId(), "+5");
    EXPECT_EQ(s.GetMaxMostUsedContactListItems(), 20);
    EXPECT_EQ(s.GetMyDisplayPicture(), "me.png");
    EXPECT_EQ(s.GetExpandedGroups(), "2");
    EXPECT_EQ(s.GetChatHistoryStyleSheet(), 2);
    EXPECT_FALSE(s.GetShowMostUsedContactList());
    EXPECT_TRUE(s.GetShowYourOutlookContacts());
    EXPECT_FALSE(s.SetCashedBestWanNumber(4));

    // Switched off, the credentials are not handed out.
    EXPECT_TRUE(s.SetProxyAuthentication(false));
    EXPECT_FALSE(s.GetProxyCredentials(user, password));
    EXPECT_EQ(user, "");
    EXPECT_EQ(password, "");
}

TEST_F(SettingsStoreTest, AProxyPasswordInAnyOtherFormIsNotRead) {
    std::vector<uint8_t> scrambled;
    const std::string plain = "old proxy password";
    ASSERT_TRUE(EncryptBytesWithPassPhrase(GetOldPassPhrase(EOldPassPhrase::Proxy),
                                           reinterpret_cast<const uint8_t*>(plain.data()), plain.size(), scrambled));
    reg::Key connection = Section("carol", "Connection");
    connection.SetDword("ProxyAuthentication", 1);
    connection.SetBinary("ProxyPassword", std::string(scrambled.begin(), scrambled.end()));
    CSettingsQuennix s;
    s.Load("carol");
    EXPECT_TRUE(s.GetProxyAuthentication());
    EXPECT_EQ(s.GetProxyPassword(), "");
    connection.SetBinary("ProxyPassword", std::string(128, 'x'));
    s.Load("carol");
    EXPECT_EQ(s.GetProxyPassword(), "");
}

TEST_F(SettingsStoreTest, ASaveThatCannotWriteKeepsItsChangesForTheNext) {
    CSettingsQuennix s;
    s.Load("dave");
    EXPECT_TRUE(s.SetMyDisplayPicture("dave.png"));
    // The profile's folder is a file for a while: nothing can be written.
    const fs::path folder = m_home->Path() / ".config" / "talmo";
    const fs::path aside = m_home->Path() / "aside";
    fs::rename(folder, aside);
    { std::ofstream(folder.string()) << "in the way"; }
    s.Save();
    EXPECT_TRUE(s.IsModified());
    fs::remove(folder);
    fs::rename(aside, folder);
    s.Save();
    EXPECT_FALSE(s.IsModified());
    std::string picture;
    EXPECT_EQ(Section("dave", "DisplayPicture").QueryString("MyDisplayPicture", picture), reg::Error::Ok);
    EXPECT_EQ(picture, "dave.png");
}

TEST_F(SettingsStoreTest, TheZupTransportsTextsLiveBesideTheAccounts) {
    CSettingsQuennix s;
    std::string value = "untouched";
    EXPECT_FALSE(s.Load("Zup0", value));
    EXPECT_EQ(value, "untouched");
    s.Store("Zup0", "127.0.0.1:443");
    s.Store("Empty", "");
    EXPECT_TRUE(s.Load("zup0", value));
    EXPECT_EQ(value, "127.0.0.1:443");
    EXPECT_TRUE(s.Load("Empty", value));
    EXPECT_EQ(value, "");
    EXPECT_TRUE(Exists("Zup"));
}

}  // namespace
