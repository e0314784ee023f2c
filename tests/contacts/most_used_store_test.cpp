// The most-used destinations: counts, the order by use, the file loaded
// and saved byte for byte, and what a file does not give.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "contacts/MostUsedStore.h"
#include "tests/support/Home.h"

namespace fs = std::filesystem;

namespace {

constexpr int32_t kHomeCountry = 528;

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteAll(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << text;
}

std::string Record(const std::string& destination, int type, const std::string& lastUsed, int count,
                   const std::string& lastSms, int smsCount) {
    return "DESTINATION=" + destination + "\r\nDESTINATIONTYPE=" + std::to_string(type) + "\r\nLASTUSED=" + lastUsed +
           "\r\nUSAGECOUNT=" + std::to_string(count) + "\r\nLASTUSEDSMS=" + lastSms +
           "\r\nUSAGECOUNTSMS=" + std::to_string(smsCount) + "\r\n----------\r\n";
}

class MostUsedTest : public ::testing::Test {
protected:
    fs::path File() const { return home.Path() / ".local/share/talmo/alice/MostUsedContacts.dat"; }

    testsupport::ScopedTalmoHome home;
    int64_t now = 1700000000;
    CMostUsedStore store{[this] { return now; }};
};

TEST_F(MostUsedTest, FileLoadsAndSavesByteForByte) {
    const std::string text = "FILEVERSION=2\r\n----------\r\n" +
                             Record("+31201234567", 0, "2009-03-07 14:05:09", 3, "2010-01-02 03:04:05", 1) +
                             Record("bob", 1, "2011-05-06 07:08:09", 7, "2011-05-06 07:08:09", 0);
    WriteAll(File(), text);
    store.SetUserName("alice");
    store.LoadForUser();
    CMostUsedEntry entry;
    ASSERT_TRUE(store.FindDestination("BOB", kHomeCountry, 1, entry));
    EXPECT_EQ(entry.m_UsageCount, 7u);
    ASSERT_TRUE(store.Save());
    EXPECT_EQ(ReadAll(File()), text);
}

TEST_F(MostUsedTest, WhatAFileDoesNotGive) {
    struct Case {
        const char* what;
        std::string text;
        int loaded;
    };
    const std::string bob = Record("bob", 1, "2011-05-06 07:08:09", 7, "2011-05-06 07:08:09", 0);
    const Case cases[] = {
        {"version 1", "FILEVERSION=1\r\n----------\r\n" + bob, 0},
        {"no version", "----------\r\n" + bob, 0},
        {"no closing separator", "FILEVERSION=2\r\n----------\r\n" + bob + "DESTINATION=carol\r\nUSAGECOUNT=2\r\n", 1},
        {"lower-case keys", "fileversion=2\r\n----------\r\ndestination=dave\r\ndestinationtype=2\r\n----------\r\n",
         1},
    };
    for (const Case& test : cases) {
        CMostUsedStore fresh([this] { return now; });
        WriteAll(File(), test.text);
        fresh.Load(File().string());
        int loaded = 0;
        uint32_t key = 0, sequence = 0;
        CMostUsedEntry entry;
        for (bool more = fresh.GetFirstMostUsed(key, sequence, entry); more;
             more = fresh.GetNextMostUsed(key, sequence, entry))
            ++loaded;
        EXPECT_EQ(loaded, test.loaded) << test.what;
    }
    // 1970 reads as 1980, the rest as written.
    WriteAll(File(),
             "FILEVERSION=2\r\n----------\r\n" + Record("bob", 1, "1970-05-06 07:08:09", 1, "2011-05-06 07:08:09", 0));
    store.Load(File().string());
    CMostUsedEntry entry;
    ASSERT_TRUE(store.FindDestination("bob", 0, 1, entry));
    std::tm tm{};
    const auto t = static_cast<std::time_t>(entry.m_LastUsed);
    localtime_r(&t, &tm);
    EXPECT_EQ(tm.tm_year + 1900, 1980);
    EXPECT_EQ(tm.tm_mon + 1, 5);
    EXPECT_EQ(tm.tm_mday, 6);
    EXPECT_EQ(tm.tm_hour, 7);
}

TEST_F(MostUsedTest, UsesAndOrder) {
    store.SetUserName("alice");
    EXPECT_EQ(store.AddCallUse("0201234567", kHomeCountry, 0), 1u);
    EXPECT_EQ(store.AddCallUse("+31 20 1234567", kHomeCountry, 0), 2u);  // the same number
    EXPECT_EQ(store.AddCallUse("bob", kHomeCountry, 1), 1u);
    EXPECT_EQ(store.AddUse("bob", kHomeCountry, 1), 1u);
    EXPECT_EQ(store.AddCallUse("Bob", kHomeCountry, 1), 2u);
    CMostUsedEntry entry;
    ASSERT_TRUE(store.FindDestination("020-1234567", kHomeCountry, 0, entry));
    EXPECT_EQ(entry.m_Destination, "0201234567");
    uint32_t key = 0, sequence = 0;
    ASSERT_TRUE(store.GetFirstMostUsed(key, sequence, entry));
    EXPECT_EQ(entry.m_Destination, "bob");
    EXPECT_EQ(key, 3u);
    ASSERT_TRUE(store.GetNextMostUsed(key, sequence, entry));
    EXPECT_EQ(entry.m_Destination, "0201234567");
    EXPECT_FALSE(store.GetNextMostUsed(key, sequence, entry));

    EXPECT_TRUE(store.RemoveDestination("BOB", kHomeCountry, 1));
    EXPECT_FALSE(store.RemoveDestination("bob", kHomeCountry, 1));
    EXPECT_NE(ReadAll(File()).find("DESTINATION=0201234567\r\n"), std::string::npos);
    EXPECT_EQ(ReadAll(File()).find("DESTINATION=bob"), std::string::npos);
    ASSERT_TRUE(store.Clear());
    EXPECT_EQ(ReadAll(File()), "FILEVERSION=2\r\n----------\r\n");

    // No user: counted, not saved.
    store.SetUserName("");
    EXPECT_EQ(store.AddCallUse("carol", 0, 1), 1u);
    EXPECT_FALSE(store.Save());
}

TEST_F(MostUsedTest, FileStaysInsideTheDataFolder) {
    std::string path;
    EXPECT_FALSE(store.GetFilePath("", path));
    ASSERT_TRUE(store.GetFilePath("../../x", path));
    EXPECT_EQ(fs::path(path).parent_path().parent_path(), home.Path() / ".local/share/talmo");
    ASSERT_TRUE(store.GetFilePath("a*b", path));
    EXPECT_EQ(fs::path(path).parent_path().filename(), "a@b");
    // A destination with a line break stays one line.
    store.SetUserName("alice");
    store.AddCallUse("eve\r\nDESTINATION=mallory", 0, 1);
    EXPECT_EQ(ReadAll(File()).find("\r\nDESTINATION=mallory"), std::string::npos);
}

}  // namespace
