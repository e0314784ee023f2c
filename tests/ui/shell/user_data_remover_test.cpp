// Forgetting an account removes exactly its registry key and its data
// folder: other accounts, the application's own values and anything a link
// in the folder points to stay.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "tests/ui/shell/ShellFixture.h"
#include "ui/shell/Helpers.h"
#include "ui/shell/RegistryHelpers.h"
#include "ui/shell/UserDataRemover.h"

namespace {

using namespace ui::shell;
namespace fs = std::filesystem;

class UserDataRemoverTest : public shell_test::TempHome {
protected:
    void SetUp() override {
        TempHome::SetUp();
        ASSERT_TRUE(GetAppDataFolder(m_data));
        for (const char* user : {"alice", "bob"}) {
            const std::string key = ApplicationRegistryPath() + "\\" + user;
            ASSERT_TRUE(RegistryWriteString(CurrentUserRoot(), key, "Username", user));
            ASSERT_TRUE(RegistryWriteDword(CurrentUserRoot(), key + "\\CallHistory", "Count", 3));
            fs::create_directories(m_data + "/" + user + "/sub");
            std::ofstream(m_data + "/" + user + "/History_" + user) << "call\n";
            std::ofstream(m_data + "/" + user + "/sub/file") << "x";
        }
        ASSERT_TRUE(RegistryWriteString(CurrentUserRoot(), ApplicationRegistryPath(), "TempNumber", "+1"));
        // Outside the program's folders, reachable through links.
        fs::create_directories(m_home + "/outside");
        std::ofstream(m_home + "/outside/keep") << "keep";
        fs::create_directory_symlink(m_home + "/outside", m_data + "/alice/link");
        fs::create_symlink(m_home + "/outside/keep", m_data + "/alice/filelink");
    }
    bool HasKey(const std::string& user) {
        CRegistryKey key;
        return key.Open(CurrentUserRoot(), ApplicationRegistryPath() + "\\" + user);
    }
    void ExpectOthersKept() {
        EXPECT_TRUE(HasKey("bob"));
        EXPECT_EQ(RegistryReadString(CurrentUserRoot(), ApplicationRegistryPath(), "TempNumber", ""), "+1");
        EXPECT_TRUE(fs::exists(m_data + "/bob/sub/file"));
        EXPECT_TRUE(fs::exists(m_home + "/outside/keep"));
        EXPECT_TRUE(fs::is_directory(m_data));
    }
    std::string m_data;
};

TEST_F(UserDataRemoverTest, RemovesExactlyTheAccountsKeyAndFolder) {
    EXPECT_TRUE(CUserDataRemover::GetInstance().DeleteUserData("alice"));
    EXPECT_FALSE(HasKey("alice"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(m_data + "/alice")));
    ExpectOthersKept();
}

TEST_F(UserDataRemoverTest, UnsafeNamesTouchNothing) {
    const std::string names[] = {"", ".", "..", "../bob", "alice/..", "a\\b", "..\\bob", std::string("al\0ce", 5)};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(CUserDataRemover::GetInstance().DeleteUserData(name));
        EXPECT_TRUE(HasKey("alice"));
        EXPECT_TRUE(fs::exists(m_data + "/alice/sub/file"));
        ExpectOthersKept();
    }
}

TEST_F(UserDataRemoverTest, KeyAndFolderAloneAndStar) {
    // A key without a folder: the folder is made and deleted again.
    ASSERT_TRUE(RegistryWriteString(CurrentUserRoot(), ApplicationRegistryPath() + "\\carol", "Username", "carol"));
    EXPECT_TRUE(CUserDataRemover::GetInstance().DeleteUserData("carol"));
    EXPECT_FALSE(HasKey("carol"));
    EXPECT_FALSE(fs::exists(m_data + "/carol"));
    // A folder without a key; '*' names the folder with '@' and the key as given.
    fs::create_directories(m_data + "/d@ve");
    ASSERT_TRUE(RegistryWriteString(CurrentUserRoot(), ApplicationRegistryPath() + "\\d*ve", "Username", "d*ve"));
    EXPECT_TRUE(CUserDataRemover::GetInstance().DeleteUserData("d*ve"));
    EXPECT_FALSE(HasKey("d*ve"));
    EXPECT_FALSE(fs::exists(m_data + "/d@ve"));
    ExpectOthersKept();
}

TEST_F(UserDataRemoverTest, AccountFolderThatIsALinkLosesOnlyTheLink) {
    fs::create_directories(m_home + "/elsewhere");
    std::ofstream(m_home + "/elsewhere/precious") << "p";
    fs::create_directory_symlink(m_home + "/elsewhere", m_data + "/erin");
    EXPECT_TRUE(CUserDataRemover::GetInstance().DeleteUserData("erin"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(m_data + "/erin")));
    EXPECT_TRUE(fs::exists(m_home + "/elsewhere/precious"));
}

TEST_F(UserDataRemoverTest, DeleteFolderStaysInsideTheDataFolder) {
    CUserDataRemover& remover = CUserDataRemover::GetInstance();
    const std::string paths[] = {m_home + "/outside",           m_data,        m_data + "/..",
                                 m_data + "/bob/../../outside", std::string(), m_data + "/alice/link/",
                                 m_data + "/bob/sub/file"};
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        if (path == m_data + "/alice/link/") {
            // The link itself may go; what it points to stays.
            EXPECT_TRUE(remover.DeleteFolder(path));
        } else {
            EXPECT_FALSE(remover.DeleteFolder(path));
        }
        ExpectOthersKept();
    }
    EXPECT_TRUE(remover.DeleteFolder(m_data + "/bob/sub"));
    EXPECT_FALSE(fs::exists(m_data + "/bob/sub"));
    EXPECT_TRUE(fs::exists(m_data + "/bob/History_bob"));
}

}  // namespace
