#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "ShellFixture.h"
#include "ui/shell/Helpers.h"

namespace {

using namespace ui::shell;

class HelpersTest : public shell_test::TempHome {
protected:
    void TearDown() override {
        SetTranslator(nullptr);
        TempHome::TearDown();
    }
};

TEST_F(HelpersTest, TranslatedTextsAndTheirFormats) {
    SetResourceString(9001, std::string(600, 'x'));
    EXPECT_EQ(LoadTranslatedString(9001).size(), 511u);
    EXPECT_EQ(FormatTranslatedString(9001).size(), 600u);
    EXPECT_EQ(LoadTranslatedString(9999), "");

    SetResourceString(9002, "%d calls from %s");
    std::map<std::string, std::string> language;
    SetTranslator([&](const std::string& original, std::string& translated) {
        const auto it = language.find(original);
        if (it == language.end()) return false;
        translated = it->second;
        return true;
    });
    struct Case {
        const char* translation;
        const char* expected;
    };
    const Case cases[] = {
        {"%s: %d Anrufe", "3 calls from Ann"},  // types out of order: the original is used
        {"%i Anrufe von %s", "3 Anrufe von Ann"},
        {"%d Anrufe von %s %s", "3 calls from Ann"},  // an extra %s is refused
        {"%d Anrufe", "3 calls from Ann"},            // one too few
        {"%d Anrufe von %s%n", "3 calls from Ann"},
        {"%5d Anrufe von %-8s|", "    3 Anrufe von Ann     |"},
        {"%d Anrufe von %", "3 calls from Ann"},
        {"%*d Anrufe von %s", "3 calls from Ann"},
    };
    for (const Case& c : cases) {
        language["%d calls from %s"] = c.translation;
        EXPECT_EQ(FormatTranslatedString(9002, 3, "Ann"), c.expected) << c.translation;
    }
    language["Today"] = "Heute";
    EXPECT_EQ(LoadTranslatedString(191), "Heute");
    EXPECT_EQ(LoadResourceString(191), "Today");
}

TEST_F(HelpersTest, FoldersUnderTheDataHome) {
    std::string folder;
    ASSERT_TRUE(GetUserDataSubFolder("user*name", "/pictures/small/", folder));
    EXPECT_EQ(folder, m_home + "/.local/share/talmo/user@name/pictures/small");
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    struct stat st {};
    ASSERT_EQ(::stat((m_home + "/.local/share/talmo").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    for (const char* bad : {"", ".", "..", "../evil", "a/b"}) {
        EXPECT_FALSE(GetUserDataFolder(bad, folder)) << bad;
    }
    EXPECT_FALSE(GetUserDataSubFolder("user", "x/../../y", folder));
    EXPECT_FALSE(std::filesystem::exists(m_home + "/.local/share/talmo/y"));

    // A file in the folder's place.
    std::filesystem::remove_all(m_home + "/.local/share/talmo");
    std::ofstream(m_home + "/.local/share/talmo") << "file";
    EXPECT_FALSE(GetAppDataFolder(folder));
}

TEST_F(HelpersTest, DeleteFolderContentsKeepsTheFolderAndFollowsNoLinks) {
    const std::string folder = m_home + "/f", outside = m_home + "/outside";
    ASSERT_TRUE(CreateFolderPath(folder + "/a/b"));
    ASSERT_TRUE(CreateFolderPath(outside));
    std::ofstream(folder + "/a/b/file") << "x";
    std::ofstream(outside + "/keep") << "x";
    std::filesystem::create_directory_symlink(outside, folder + "/link");
    DeleteFolderContents(folder);
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_TRUE(std::filesystem::is_empty(folder));
    EXPECT_TRUE(std::filesystem::exists(outside + "/keep"));
}

TEST_F(HelpersTest, FileByteSum) {
    uint32_t sum = 7;
    std::ofstream(m_home + "/empty").close();
    EXPECT_FALSE(ComputeFileByteSum(m_home + "/empty", sum));
    EXPECT_EQ(sum, 0u);
    EXPECT_FALSE(ComputeFileByteSum(m_home + "/missing", sum));
    std::ofstream(m_home + "/bytes", std::ios::binary) << std::string(3000, '\xFF');
    ASSERT_TRUE(ComputeFileByteSum(m_home + "/bytes", sum));
    EXPECT_EQ(sum, 3000u * 255u);
}

TEST(HelpersTextTest, CurrencyAmounts) {
    struct Case {
        int64_t amount;
        const char* code;
        const char* separator;
        const char* text;
    };
    const Case cases[] = {
        {1234500, "EUR", ",",
         "\xE2\x82\xAC"
         "1,2345"},
        {2000000, "USD", ".", "$2.00"},
        {1, "GBP", ".",
         "\xC2\xA3"
         "0.000001"},
        {10, "CHF", ".", "CHF0.00001"},
        {123456789000, "USD", ".", "$123456.789"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatCurrencyAmount(c.amount, c.code, c.separator), c.text);
}

TEST(HelpersTextTest, RelativeDates) {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    const time_t now = 1717329600;  // Sunday 2024-06-02 12:00:00
    EXPECT_EQ(FormatRelativeDateTime(now - 3600, now), "Today, 02-06-2024 11:00:00");
    EXPECT_EQ(FormatRelativeDateTime(now - 86400, now), "Yesterday, 01-06-2024 12:00:00");
    EXPECT_EQ(FormatRelativeDateTime(now - 2 * 86400, now), "Friday, 31-05-2024 12:00:00");
    EXPECT_EQ(FormatRelativeDateTime(now + 86400 * 5, now), "Friday, 07-06-2024 12:00:00");
    ::unsetenv("TZ");
    ::tzset();
}

TEST(HelpersTextTest, EmailAddresses) {
    const std::pair<const char*, bool> cases[] = {
        {"ann@example.de", true},    {"Ann.Lee@Example.COM", true},  {"a_b-c@x-y.org", true},
        {"ann@example.d", false},    {"@example.de", false},         {"ann@.de", false},
        {"ann@example.de.", false},  {"ann..lee@example.de", false}, {"ann@example.d3", false},
        {"ann@b@example.de", false}, {"ann+x@example.de", false},    {"ann@", false},
    };
    for (const auto& [text, valid] : cases) EXPECT_EQ(IsValidEmailAddress(text), valid) << text;
}

TEST(HelpersTextTest, NewPasswords) {
    std::string error;
    const std::string ok39(39, 'a'), long40(40, 'a');
    EXPECT_TRUE(ValidateNewPassword(ok39, ok39, error));
    EXPECT_FALSE(ValidateNewPassword(long40, long40, error));
    EXPECT_EQ(error, "The password is too long, it should not exceed 39 characters.");
    EXPECT_FALSE(ValidateNewPassword("abc", "abc", error));
    EXPECT_EQ(error, "The password is too short, it should be at least 4 characters.");
    EXPECT_FALSE(ValidateNewPassword("abcd", "abcD", error));
    EXPECT_EQ(error, "The typed passwords differ, please retype the passwords");
    EXPECT_FALSE(ValidateNewPassword("ab cd", "ab cd", error));
    EXPECT_EQ(error, "An unsupported character ' ' was used in the password, please choose a different password.");
    EXPECT_TRUE(ValidateNewPassword("A-_@.9z", "A-_@.9z", error));
}

TEST(HelpersHostTest, FactsAboutTheComputer) {
    EXPECT_NE(GetLoggedOnUserName(), "");
    EXPECT_EQ(GetComputerNameText().find('.'), std::string::npos);
    uint32_t major = 0, minor = 0, build = 0;
    ASSERT_TRUE(GetOsVersion(major, minor, build));
    EXPECT_GE(major, 3u);
    uint64_t up = 0;
    EXPECT_TRUE(GetSystemUpTime(up));
    in_addr address{};
    if (GetLocalIpAddress(address)) {
        EXPECT_NE(address.s_addr, 0u);
        EXPECT_NE(address.s_addr, htonl(INADDR_LOOPBACK));
    }
    // The computer's name resolves as the system's resolver says.
    char host[256] = {};
    ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
    std::string expected = "Unresolved";
    if (FILE* pipe = ::popen(("getent ahostsv4 '" + std::string(host) + "' 2>/dev/null").c_str(), "r")) {
        char line[256] = {};
        if (std::fgets(line, sizeof line, pipe) != nullptr)
            expected = std::string(line).substr(0, std::string(line).find(' '));
        ::pclose(pipe);
    }
    EXPECT_EQ(GetComputerNameAndIp(), expected);
    EXPECT_FALSE(IsCommandLineHandedOver());
    SetCommandLineHandedOver();
    EXPECT_TRUE(IsCommandLineHandedOver());
    SetAutoPhonebookEnabled(true);
    EXPECT_TRUE(IsAutoPhonebookEnabled());
}

}  // namespace
