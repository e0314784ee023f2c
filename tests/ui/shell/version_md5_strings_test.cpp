#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "ShellFixture.h"
#include "ui/shell/MD5Checksum.h"
#include "ui/shell/StringUtilities.h"
#include "ui/shell/VersionNumber.h"

namespace {

using namespace ui::shell;

TEST(VersionNumberTest, TextsParseAndPrint) {
    struct Case {
        const char* text;
        bool parses;
        int major, minor, build, revision;
        const char* printed;
    };
    const Case cases[] = {
        {"5.01 Build 012", true, 5, 1, 12, -1, "5.01 build 012"},
        {"1.2.3.4", true, 1, 2, 3, 4, "1.2.3.4"},
        {"10.20 BUILD 3000", true, 10, 20, 3000, -1, "10.20 build 3000"},
        {"1.2", false, -1, -1, -1, -1, nullptr},
        {"", false, -1, -1, -1, -1, nullptr},
        {"build 5", false, -1, -1, -1, -1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CVersionNumber v;
        v.Clear();
        EXPECT_EQ(v.Parse(c.text), c.parses);
        EXPECT_EQ(v, CVersionNumber(c.major, c.minor, c.build, c.revision));
        if (c.printed) {
            EXPECT_EQ(v.ToString(), c.printed);
        }
    }
    // The build form leaves the revision as it was.
    CVersionNumber v(9, 9, 9, 9);
    ASSERT_TRUE(v.Parse("1.2 build 3"));
    EXPECT_EQ(v, CVersionNumber(1, 2, 3, 9));
}

TEST(VersionNumberTest, OrderingIsPartByPartWithAbsentBelowZero) {
    const CVersionNumber ascending[] = {
        CVersionNumber("1.0.0.0"), CVersionNumber("5.1 build 7"),  CVersionNumber("5.1.7.0"), CVersionNumber("5.1.7.1"),
        CVersionNumber("5.2.0.0"), CVersionNumber("5.10 build 0"), CVersionNumber("6.0.0.0"),
    };
    for (size_t i = 0; i < std::size(ascending); ++i) {
        for (size_t j = 0; j < std::size(ascending); ++j) {
            SCOPED_TRACE(ascending[i].ToString() + " vs " + ascending[j].ToString());
            EXPECT_EQ(ascending[i] < ascending[j], i < j);
            EXPECT_EQ(ascending[i] <= ascending[j], i <= j);
            EXPECT_EQ(ascending[i] > ascending[j], i > j);
            EXPECT_EQ(ascending[i] == ascending[j], i == j);
            EXPECT_EQ(ascending[i] != ascending[j], i != j);
        }
    }
}

class MD5Test : public shell_test::TempHome {};

TEST_F(MD5Test, RfcSuiteMatchesMd5sum) {
    ASSERT_EQ(std::system("command -v md5sum >/dev/null 2>&1"), 0) << "md5sum is needed";
    const std::string suite[] = {
        "",
        "a",
        "abc",
        "message digest",
        "abcdefghijklmnopqrstuvwxyz",
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
        "12345678901234567890123456789012345678901234567890123456789012345678901234567890",
    };
    const std::string file = m_home + "/input";
    for (const std::string& input : suite) {
        SCOPED_TRACE(input);
        std::ofstream(file, std::ios::binary) << input;
        FILE* pipe = ::popen(("md5sum '" + file + "'").c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        char line[128] = {};
        ASSERT_NE(std::fgets(line, sizeof line, pipe), nullptr);
        ::pclose(pipe);
        const std::string expected(line, 32);

        std::string hex;
        ComputeMD5HexOfText(input, hex);
        EXPECT_EQ(hex, expected);
        std::string ofFile;
        ASSERT_TRUE(ComputeMD5HexOfFile(file, ofFile));
        EXPECT_EQ(ofFile, expected);
        // Any split of the input gives the same digest, and the object
        // starts afresh after each finish.
        CMD5Checksum md5;
        for (int round = 0; round < 2; ++round) {
            for (size_t i = 0; i < input.size(); i += 3)
                md5.Update(input.data() + i, std::min<size_t>(3, input.size() - i));
            EXPECT_EQ(md5.FinalHex(), expected);
        }
    }
    std::string none = "kept";
    EXPECT_FALSE(ComputeMD5HexOfFile(m_home + "/missing", none));
    EXPECT_EQ(none, "kept");
}

TEST(MD5NumbersTest, BigEndianHalves) {
    CMD5Checksum md5;
    md5.Update("abc", 3);
    EXPECT_EQ(md5.FinalHash64(), 0x900150983CD24FB0ull);
    md5.Update("abc", 3);
    uint64_t first = 0, second = 0;
    md5.FinalHalves(first, second);
    EXPECT_EQ(first, 0x900150983CD24FB0ull);
    EXPECT_EQ(second, 0xD6963F7D28E17F72ull);
}

TEST(StringUtilitiesTest, SplitKeepsEmptyPiecesAndWholeSeparators) {
    struct Case {
        std::vector<std::string> in;
        const char* separator;
        std::vector<std::string> out;
    };
    const Case cases[] = {
        {{"a;b;;c"}, ";", {"a", "b", "", "c"}},
        {{"a;"}, ";", {"a", ""}},
        {{";"}, ";", {"", ""}},
        {{"x", "1;2", "y"}, ";", {"x", "1", "2", "y"}},
        {{"a\rb\nc\r\nd"}, "\r\n", {"a\rb\nc", "d"}},
        {{"plain"}, ";", {"plain"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> array = c.in;
        SplitStringArrayElements(array, c.separator);
        EXPECT_EQ(array, c.out);
    }
    std::vector<std::string> array{"k"};
    AddAndSplitStringArray("l;m", ";", array);
    EXPECT_EQ(array, (std::vector<std::string>{"k", "l", "m"}));

    std::string text = "old";
    JoinStringArray({"one"}, ", ", text);
    EXPECT_EQ(text, "one");
    JoinStringArray({"a", "", "c"}, "--", text);
    EXPECT_EQ(text, "a----c");
    JoinStringArray({}, ";", text);
    EXPECT_EQ(text, "");
}

TEST(StringUtilitiesTest, DigitsAndRandomLetters) {
    EXPECT_TRUE(IsAllDigits(""));
    EXPECT_TRUE(IsAllDigits("0123456789"));
    EXPECT_FALSE(IsAllDigits("-1"));
    EXPECT_FALSE(IsAllDigits(" 1"));
    EXPECT_FALSE(IsAllDigits("1a"));

    EXPECT_EQ(MakeRandomLetters(0, ""), "");
    const std::string letters = MakeRandomLetters(5000, "oOlLiI");
    ASSERT_EQ(letters.size(), 5000u);
    for (char c : letters) {
        ASSERT_TRUE((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'y')) << int(c);
        ASSERT_EQ(std::string("oOlLiI").find(c), std::string::npos);
    }
}

}  // namespace

#include "TalmoVersion.h"
#include "ui/shell/FileVersion.h"

namespace {

TEST(FileVersionTest, OwnExecutableCarriesTheBuildVersion) {
    ui::shell::CFileVersion own;
    ASSERT_TRUE(own.IsLoaded());
    EXPECT_GT(own.GetFileTime(), 0);
    int32_t major = -5, minor = -5, build = -5;
    ASSERT_TRUE(own.GetProductVersion(major, minor, build));
    EXPECT_EQ(major, TALMO_VERSION_MAJOR);
    EXPECT_EQ(minor, TALMO_VERSION_MINOR);
    EXPECT_EQ(build, TALMO_VERSION_PATCH);
    ui::shell::CVersionNumber number;
    ASSERT_TRUE(own.GetFileVersionNumber(number));
    EXPECT_EQ(number, ui::shell::CVersionNumber(TALMO_VERSION_MAJOR, TALMO_VERSION_MINOR, TALMO_VERSION_PATCH, -1));
    EXPECT_EQ(own.GetString("ProductName"), TALMO_PRODUCT_NAME);

    std::string text;
    uint32_t code = 0;
    EXPECT_EQ(own.GetString("Comments"), "");
    own.GetLastError(text, code);
    EXPECT_EQ(text, "VerQueryValue - \\StringFileInfo\\040904b0\\Comments");
    EXPECT_EQ(&ui::shell::CFileVersionST::GetInstance(), &ui::shell::CFileVersionST::GetInstance());
}

TEST(FileVersionTest, OtherFilesHaveNoVersion) {
    ui::shell::CFileVersion other("/bin/sh");
    EXPECT_FALSE(other.IsLoaded());
    std::string text;
    uint32_t code = 0;
    other.GetLastError(text, code);
    EXPECT_EQ(text, "GetFileVersionInfoSize");
    EXPECT_FALSE(other.QueryString(text, "ProductVersion"));  // the last error stays
    other.GetLastError(text, code);
    EXPECT_EQ(text, "GetFileVersionInfoSize");
    EXPECT_EQ(other.GetFixedFileVersionText(), "");

    ui::shell::CFileVersion missing("/nonexistent/file");
    missing.GetLastError(text, code);
    EXPECT_EQ(text, "OpenFile");
    EXPECT_NE(code, 0u);
}

}  // namespace
