#include <gtest/gtest.h>

#include "ShellFixture.h"
#include "ui/shell/RegistryHelpers.h"

namespace {

using namespace ui::shell;
using reg::ValueType;

class RegistryHelpersTest : public shell_test::TempHome {
protected:
    // A key "T" holding one value of every type.
    void Fill(const CRegistryKey& key) {
        ASSERT_TRUE(key.SetStringValue("sz", "abc"));
        ASSERT_EQ(key.Handle().SetValue("expand", ValueType::ExpandString, std::string("%HOME%\0", 7)), reg::Error::Ok);
        ASSERT_EQ(key.Handle().SetValue("multi", ValueType::MultiString, std::string("one\0two\0\0", 9)),
                  reg::Error::Ok);
        ASSERT_TRUE(key.SetDwordValue("dword", 0x01020304));
        ASSERT_EQ(key.Handle().SetValue("bigendian", ValueType::DwordBigEndian, std::string("\x0A\x0B\x0C\x0D", 4)),
                  reg::Error::Ok);
        ASSERT_TRUE(key.SetQwordValue("qword", 0x1122334455667788ull));
        ASSERT_TRUE(key.SetBinaryValue("binary", std::string("\x00\xFF\x01", 3)));
        ASSERT_TRUE(key.SetStringValue("empty", ""));
    }
};

TEST_F(RegistryHelpersTest, TypedReadsAcceptOnlyTheirTypes) {
    CRegistryKey key;
    ASSERT_TRUE(key.Open(CurrentUserRoot(), "Software\\T", true));
    Fill(key);

    struct Case {
        const char* name;
        bool asString, asDword, asQword, asBinary;
        const char* text;
    };
    const Case cases[] = {
        {"sz", true, false, false, false, "abc"},
        {"expand", true, false, false, false, "%HOME%"},  // not expanded
        {"multi", true, false, false, false, "one"},      // first string
        {"empty", true, false, false, false, ""},
        {"dword", false, true, false, false, nullptr},
        {"bigendian", false, true, false, false, nullptr},
        {"qword", false, false, true, false, nullptr},
        {"binary", false, false, false, true, nullptr},
        {"missing", false, false, false, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = "untouched";
        uint32_t dword = 77;
        uint64_t qword = 78;
        std::string bytes = "untouched";
        EXPECT_EQ(key.QueryStringValue(c.name, text), c.asString);
        EXPECT_EQ(key.QueryDwordValue(c.name, dword), c.asDword);
        EXPECT_EQ(key.QueryQwordValue(c.name, qword), c.asQword);
        EXPECT_EQ(key.QueryBinaryValue(c.name, bytes), c.asBinary);
        if (c.text) {
            EXPECT_EQ(text, c.text);
        }
        if (!c.asString) {
            EXPECT_EQ(text, "untouched");
        }
        if (!c.asDword) {
            EXPECT_EQ(dword, 77u);
        }
        if (!c.asQword) {
            EXPECT_EQ(qword, 78u);
        }
        if (!c.asBinary) {
            EXPECT_EQ(bytes, "untouched");
        }
        EXPECT_EQ(key.GetDwordValue(c.name, 5), c.asDword ? dword : 5u);
        uint32_t type = 0;
        EXPECT_EQ(key.GetValueType(c.name, type), std::string(c.name) != "missing");
    }
    uint32_t dword = 0;
    ASSERT_TRUE(key.QueryDwordValue("bigendian", dword));
    EXPECT_EQ(dword, 0x0D0C0B0Au);  // bytes as stored

    // The root-key reads take REG_SZ only.
    EXPECT_EQ(RegistryReadString(CurrentUserRoot(), "Software\\T", "expand", "dflt"), "dflt");
    EXPECT_EQ(RegistryReadString(CurrentUserRoot(), "\\\\Software\\T", "sz", "dflt"), "abc");
    EXPECT_EQ(RegistryReadDword(CurrentUserRoot(), "Software\\T", "qword", 9), 9u);
    EXPECT_EQ(RegistryReadQword(CurrentUserRoot(), "Software\\T", "dword", 9), 9u);
    EXPECT_EQ(RegistryReadQword(CurrentUserRoot(), "Software\\T", "qword", 9), 0x1122334455667788ull);
}

TEST_F(RegistryHelpersTest, StringSizesAndOpening) {
    CRegistryKey key;
    EXPECT_FALSE(key.Open(CurrentUserRoot(), "Software\\A\\B\\C"));
    EXPECT_FALSE(key.IsOpen());
    EXPECT_EQ(key.GetSubKeyCount(), 0u);
    ASSERT_TRUE(key.Open(CurrentUserRoot(), "\\Software\\A\\B\\C", true));
    ASSERT_TRUE(key.SetStringValue("own", "abc"));
    ASSERT_TRUE(key.SetDefaultStringValue("abc"));
    ASSERT_TRUE(RegistryWriteString(CurrentUserRoot(), "Software\\A\\B\\C", "root", "abc"));
    uint32_t size = 0;
    ASSERT_TRUE(key.GetValueSize("own", size));
    EXPECT_EQ(size, 3u);
    ASSERT_TRUE(key.GetValueSize("", size));
    EXPECT_EQ(size, 4u);
    ASSERT_TRUE(key.GetValueSize("root", size));
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(RegistryReadDefaultString(CurrentUserRoot(), "Software\\A\\B\\C", ""), "abc");

    EXPECT_TRUE(RegistryDeleteKeyTree(CurrentUserRoot(), "\\Software\\A"));
    EXPECT_FALSE(CRegistryKey().Open(CurrentUserRoot(), "Software\\A"));
    EXPECT_FALSE(RegistryDeleteKeyTree(CurrentUserRoot(), "Software\\A"));
}

TEST_F(RegistryHelpersTest, ApplicationProfileKeepsSectionsUnderTheApplicationKey) {
    const std::string previous = ApplicationRegistryPath();
    EXPECT_EQ(previous, "Software\\Talmo\\Talmo");
    SetApplicationRegistryKey("Co", "Prod");
    EXPECT_TRUE(AppProfileWriteDword("\\General", "Flag", 1));
    EXPECT_TRUE(AppProfileWriteQword("Stats", "Big", 1ull << 40));
    EXPECT_TRUE(AppProfileWriteString("General", "Name", "x y"));
    EXPECT_EQ(AppProfileReadDword("General", "Flag", 0), 1u);
    EXPECT_EQ(AppProfileReadDword("\\General", "Flag", 0), 0u);  // reads use the path as given
    EXPECT_EQ(AppProfileReadQword("Stats", "Big", 0), 1ull << 40);
    EXPECT_EQ(AppProfileReadString("General", "Name", ""), "x y");
    EXPECT_EQ(RegistryReadDword(CurrentUserRoot(), "Software\\Co\\Prod\\General", "Flag", 0), 1u);
    uint32_t value = 42;
    EXPECT_FALSE(AppProfileQueryDword("General", "Name", value));
    EXPECT_EQ(value, 42u);
    SetApplicationRegistryKey("Talmo", "Talmo");
    EXPECT_EQ(ApplicationRegistryPath(), previous);
}

TEST_F(RegistryHelpersTest, CopyKeyTreeCopiesEveryTypeAndSubKeys) {
    CRegistryKey source, destination;
    ASSERT_TRUE(source.Open(CurrentUserRoot(), "Software\\Src", true));
    Fill(source);
    ASSERT_TRUE(source.CreateSubKey("Child\\Grand"));
    ASSERT_TRUE(RegistryWriteQword(CurrentUserRoot(), "Software\\Src\\Child\\Grand", "q", 5ull << 33));
    ASSERT_TRUE(destination.Open(CurrentUserRoot(), "Software\\Dst", true));
    ASSERT_TRUE(destination.SetDwordValue("kept", 3));

    ASSERT_TRUE(CRegistryKey::CopyKeyTree(source, destination));
    uint32_t type = 0;
    for (const char* name : {"sz", "expand", "multi"}) {
        ASSERT_TRUE(destination.GetValueType(name, type));
        EXPECT_EQ(type, 1u) << name;
    }
    EXPECT_EQ(destination.GetStringValue("multi", ""), "one");
    ASSERT_TRUE(destination.GetValueType("bigendian", type));
    EXPECT_EQ(type, 4u);
    uint64_t q = 0;
    EXPECT_TRUE(destination.QueryQwordValue("qword", q));
    EXPECT_EQ(q, 0x1122334455667788ull);
    std::string bytes;
    EXPECT_TRUE(destination.QueryBinaryValue("binary", bytes));
    EXPECT_EQ(bytes, std::string("\x00\xFF\x01", 3));
    EXPECT_EQ(destination.GetDwordValue("kept", 0), 3u);
    EXPECT_EQ(RegistryReadQword(CurrentUserRoot(), "Software\\Dst\\Child\\Grand", "q", 0), 5ull << 33);

    EXPECT_TRUE(CRegistryKey::CopyKeyTreeThenDeleteSubKeys(source, destination));
    EXPECT_EQ(source.GetSubKeyCount(), 0u);
    EXPECT_EQ(source.GetValueCount(), 8u);
}

TEST_F(RegistryHelpersTest, CopyKeyTreeWithAnUncopyableValueWritesNothing) {
    CRegistryKey source, destination;
    ASSERT_TRUE(source.Open(CurrentUserRoot(), "Software\\Src", true));
    Fill(source);
    ASSERT_TRUE(source.CreateSubKey("Z"));
    ASSERT_TRUE(RegistryWriteDword(CurrentUserRoot(), "Software\\Src\\Z", "a", 1));
    ASSERT_EQ(source.Handle().SetValue("zlink", ValueType::Link, "x"), reg::Error::Ok);
    ASSERT_TRUE(destination.Open(CurrentUserRoot(), "Software\\Dst", true));

    EXPECT_FALSE(CRegistryKey::CopyKeyTree(source, destination));
    EXPECT_EQ(destination.GetSubKeyCount(), 0u);
    EXPECT_EQ(destination.GetValueCount(), 0u);
}

}  // namespace
