// Keys and values through the public interface.
#include <sys/stat.h>

#include "RegistryFixture.h"

namespace registry_test {
namespace {

using reg::Error;
using reg::Hive;
using reg::Key;
using reg::Value;
using reg::ValueType;

std::string AllBytes() {
    std::string bytes;
    for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<char>(i));
    return bytes + std::string("\0\0tail\0", 7);
}

struct TypedCase {
    const char* what;
    ValueType type;
    std::string data;
};

const std::vector<TypedCase>& TypedCases() {
    static const std::vector<TypedCase> cases = {
        {"string with its NUL", ValueType::String, std::string("Grüße, 世界\r\nzweite Zeile\n\0", 30)},
        {"string without a NUL", ValueType::String, "no terminator"},
        {"empty string", ValueType::String, ""},
        {"expand string", ValueType::ExpandString, std::string("%HOME%\\x\0", 9)},
        {"multi string", ValueType::MultiString, std::string("first\0second\0\0", 14)},
        {"binary with NULs", ValueType::Binary, AllBytes()},
        {"empty binary", ValueType::Binary, ""},
        {"dword", ValueType::Dword, std::string("\x78\x56\x34\x12", 4)},
        {"big-endian dword", ValueType::DwordBigEndian, std::string("\x12\x34\x56\x78", 4)},
        {"qword", ValueType::Qword, std::string("\x08\x07\x06\x05\x04\x03\x02\x01", 8)},
        {"none", ValueType::None, std::string("\0x", 2)},
        {"link", ValueType::Link, "target"},
        {"a type of nobody's", static_cast<ValueType>(0x1234), "opaque"},
    };
    return cases;
}

TEST_F(RegistryTest, EveryTypeRoundTripsInMemoryAndThroughTheFile) {
    Key key;
    ASSERT_EQ(Key::Create(Hive::CurrentUser, "Software\\Talmo\\Types", key), Error::Ok);
    for (const TypedCase& c : TypedCases()) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(key.SetValue(c.what, c.type, c.data), Error::Ok);
        Value back;
        ASSERT_EQ(key.QueryValue(c.what, back), Error::Ok);
        EXPECT_EQ(back, (Value{c.type, c.data}));
    }
    Error error = Error::Io;
    const reg::detail::Node fresh = ReadFresh(m_userFile, &error);
    ASSERT_EQ(error, Error::Ok);
    const reg::detail::Node* types = fresh.Find({"SOFTWARE", "TALMO", "TYPES"});
    ASSERT_NE(types, nullptr);
    ASSERT_EQ(types->values.size(), TypedCases().size());
    for (const TypedCase& c : TypedCases()) {
        SCOPED_TRACE(c.what);
        const reg::detail::ValueEntry* entry = types->FindValue(reg::detail::FoldName(c.what));
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->name, c.what);
        EXPECT_EQ(entry->value, (Value{c.type, c.data}));
    }
}

TEST_F(RegistryTest, TypedSettersAndReaders) {
    Key key;
    ASSERT_EQ(Key::Create(Hive::CurrentUser, "Typed", key), Error::Ok);
    ASSERT_EQ(key.SetDword("Dword", 0xDEADBEEF), Error::Ok);
    ASSERT_EQ(key.SetQword("Qword", 0x0123456789ABCDEFull), Error::Ok);
    ASSERT_EQ(key.SetString("String", "line one\nline two ✓"), Error::Ok);
    ASSERT_EQ(key.SetBinary("Binary", AllBytes()), Error::Ok);
    ASSERT_EQ(key.SetString("", "the default value"), Error::Ok);

    uint32_t dword = 0;
    uint64_t qword = 0;
    std::string text, bytes;
    EXPECT_EQ(key.QueryDword("dword", dword), Error::Ok);
    EXPECT_EQ(dword, 0xDEADBEEF);
    EXPECT_EQ(key.QueryQword("QWORD", qword), Error::Ok);
    EXPECT_EQ(qword, 0x0123456789ABCDEFull);
    EXPECT_EQ(key.QueryString("string", text), Error::Ok);
    EXPECT_EQ(text, "line one\nline two ✓");
    EXPECT_EQ(key.QueryBinary("binary", bytes), Error::Ok);
    EXPECT_EQ(bytes, AllBytes());
    EXPECT_EQ(key.QueryString("", text), Error::Ok);
    EXPECT_EQ(text, "the default value");

    // The stored forms are those of the Windows registry.
    Value raw;
    ASSERT_EQ(key.QueryValue("Dword", raw), Error::Ok);
    EXPECT_EQ(raw, (Value{ValueType::Dword, std::string("\xEF\xBE\xAD\xDE", 4)}));
    ASSERT_EQ(key.QueryValue("String", raw), Error::Ok);
    EXPECT_EQ(raw.type, ValueType::String);
    EXPECT_EQ(raw.data, std::string("line one\nline two ✓") + '\0');
    ASSERT_EQ(key.QueryValue("Qword", raw), Error::Ok);
    EXPECT_EQ(raw.data.size(), 8u);
}

TEST_F(RegistryTest, TypedReadsRefuseOtherTypesAndLeaveTheOutputAlone) {
    Key key;
    ASSERT_EQ(Key::Create(Hive::CurrentUser, "Typed", key), Error::Ok);
    ASSERT_EQ(key.SetString("Text", "12"), Error::Ok);
    ASSERT_EQ(key.SetDword("Number", 7), Error::Ok);
    ASSERT_EQ(key.SetQword("Big", 7), Error::Ok);
    ASSERT_EQ(key.SetValue("Short", ValueType::Dword, std::string("\x01\x02\x03", 3)), Error::Ok);
    ASSERT_EQ(key.SetValue("Swapped", ValueType::DwordBigEndian, std::string("\0\0\0\x07", 4)), Error::Ok);
    ASSERT_EQ(key.SetValue("Expand", ValueType::ExpandString, std::string("%X%\0", 4)), Error::Ok);
    ASSERT_EQ(key.SetValue("Multi", ValueType::MultiString, std::string("a\0b\0\0", 5)), Error::Ok);

    uint32_t dword = 99;
    uint64_t qword = 99;
    std::string text = "untouched";
    EXPECT_EQ(key.QueryDword("Text", dword), Error::WrongType);
    EXPECT_EQ(key.QueryDword("Big", dword), Error::WrongType);
    EXPECT_EQ(key.QueryDword("Short", dword), Error::WrongType);
    EXPECT_EQ(key.QueryDword("Swapped", dword), Error::WrongType);
    EXPECT_EQ(dword, 99u);
    EXPECT_EQ(key.QueryQword("Number", qword), Error::WrongType);
    EXPECT_EQ(qword, 99u);
    EXPECT_EQ(key.QueryString("Number", text), Error::WrongType);
    EXPECT_EQ(key.QueryString("Expand", text), Error::WrongType);
    EXPECT_EQ(key.QueryString("Multi", text), Error::WrongType);
    EXPECT_EQ(key.QueryBinary("Text", text), Error::WrongType);
    EXPECT_EQ(text, "untouched");
    EXPECT_EQ(key.QueryDword("Missing", dword), Error::NotFound);
}

TEST_F(RegistryTest, StringsStopAtTheirFirstNulAndTheSetterRefusesOne) {
    Key key;
    ASSERT_EQ(Key::Create(Hive::CurrentUser, "Strings", key), Error::Ok);
    ASSERT_EQ(key.SetValue("Embedded", ValueType::String, std::string("ab\0cd", 5)), Error::Ok);
    ASSERT_EQ(key.SetValue("Bare", ValueType::String, "abc"), Error::Ok);
    std::string text;
    EXPECT_EQ(key.QueryString("Embedded", text), Error::Ok);
    EXPECT_EQ(text, "ab");
    EXPECT_EQ(key.QueryString("Bare", text), Error::Ok);
    EXPECT_EQ(text, "abc");
    EXPECT_EQ(key.SetString("Bad", std::string("a\0b", 3)), Error::InvalidArgument);
    EXPECT_EQ(key.QueryString("Bad", text), Error::NotFound);
}

TEST_F(RegistryTest, NamesCompareWithoutCaseAndKeepTheCaseTheyWereCreatedIn) {
    Key created;
    bool isNew = false;
    ASSERT_EQ(Key::Create(Hive::CurrentUser, "Software\\Talmo\\Äpfel", created, &isNew), Error::Ok);
    EXPECT_TRUE(isNew);
    EXPECT_EQ(created.Path(), "Software\\Talmo\\Äpfel");

    Key again;
    ASSERT_EQ(Key::Create(Hive::CurrentUser, "SOFTWARE\\talmo\\äPFEL", again, &isNew), Error::Ok);
    EXPECT_FALSE(isNew);
    EXPECT_EQ(again.Path(), "Software\\Talmo\\Äpfel");
    Key opened;
    ASSERT_EQ(Key::Open(Hive::CurrentUser, "software\\TALMO\\äpfel", opened), Error::Ok);
    EXPECT_EQ(opened.Path(), "Software\\Talmo\\Äpfel");

    // ß has no single upper-case letter: Straße and STRASSE stay two keys.
    ASSERT_EQ(Key::Create(Hive::CurrentUser, "Software\\Straße", created), Error::Ok);
    EXPECT_EQ(Key::Open(Hive::CurrentUser, "Software\\STRASSE", opened), Error::NotFound);
    ASSERT_EQ(Key::Open(Hive::CurrentUser, "Software\\STRAßE", opened), Error::Ok);

    Key software;
    ASSERT_EQ(Key::Open(Hive::CurrentUser, "software", software), Error::Ok);
    std::vector<std::string> names;
    ASSERT_EQ(software.GetSubKeyNames(names), Error::Ok);
    EXPECT_EQ(names, (std::vector<std::string>{"Straße", "Talmo"}));

    ASSERT_EQ(again.SetDword("Port", 5060), Error::Ok);
    ASSERT_EQ(again.SetDword("PORT", 5061), Error::Ok);
    uint32_t port = 0;
    EXPECT_EQ(opened.QueryDword("port", port), Error::NotFound) << "a value of another key";
    ASSERT_EQ(again.QueryDword("pOrT", port), Error::Ok);
    EXPECT_EQ(port, 5061u);
    ASSERT_EQ(again.GetValueNames(names), Error::Ok);
    EXPECT_EQ(names, (std::vector<std::string>{"Port"}));
}

TEST_F(RegistryTest, EnumerationFollowsUpperCasedNamesAndSurvivesReloading) {
    Key key;
    ASSERT_EQ(Key::Create(Hive::CurrentUser, "Order", key), Error::Ok);
    for (const char* name : {"b", "A", "c", "B2", "_x", "a1"}) {
        Key sub;
        ASSERT_EQ(key.CreateSubKey(name, sub), Error::Ok);
    }
    for (const char* name : {"zeta", "Alpha", "beta", "", "ALPHA2"}) ASSERT_EQ(key.SetDword(name, 1), Error::Ok);

    const std::vector<std::string> keys = {"A", "a1", "b", "B2", "c", "_x"};
    const std::vector<std::string> values = {"", "Alpha", "ALPHA2", "beta", "zeta"};
    std::vector<std::string> names;
    ASSERT_EQ(key.GetSubKeyNames(names), Error::Ok);
    EXPECT_EQ(names, keys);
    ASSERT_EQ(key.GetValueNames(names), Error::Ok);
    EXPECT_EQ(names, values);

    std::string name;
    for (size_t i = 0; i < keys.size(); ++i) {
        ASSERT_EQ(key.EnumSubKey(i, name), Error::Ok);
        EXPECT_EQ(name, keys[i]);
    }
    EXPECT_EQ(key.EnumSubKey(keys.size(), name), Error::NotFound);
    Value value;
    for (size_t i = 0; i < values.size(); ++i) {
        ASSERT_EQ(key.EnumValue(i, name, &value), Error::Ok);
        EXPECT_EQ(name, values[i]);
        EXPECT_EQ(value.type, ValueType::Dword);
    }
    EXPECT_EQ(key.EnumValue(values.size(), name), Error::NotFound);

    const reg::detail::Node fresh = ReadFresh(m_userFile);
    const reg::detail::Node* order = fresh.Find({"ORDER"});
    ASSERT_NE(order, nullptr);
    std::vector<std::string> reloaded;
    for (const auto& child : order->children) reloaded.push_back(child.name);
    EXPECT_EQ(reloaded, keys);
}

TEST_F(RegistryTest, DeletingAMissingValueIsNotFoundAndLaterWritesGoOn) {
    Key key;
    ASSERT_EQ(Key::Create(Hive::CurrentUser, "Jobs", key), Error::Ok);
    ASSERT_EQ(key.SetDword("Kept", 1), Error::Ok);
    const std::string before = ReadFile(m_userFile);
    EXPECT_EQ(key.DeleteValue("Missing"), Error::NotFound);
    EXPECT_EQ(ReadFile(m_userFile), before) << "a failed deletion rewrites nothing";

    ASSERT_EQ(key.SetDword("Later", 2), Error::Ok);
    ASSERT_EQ(key.DeleteValue("KEPT"), Error::Ok);
    EXPECT_EQ(key.DeleteValue("Kept"), Error::NotFound);
    const reg::detail::Node fresh = ReadFresh(m_userFile);
    const reg::detail::Node* jobs = fresh.Find({"JOBS"});
    ASSERT_NE(jobs, nullptr);
    ASSERT_EQ(jobs->values.size(), 1u);
    EXPECT_EQ(jobs->values[0].name, "Later");
}

TEST_F(RegistryTest, OpenCreateAndPathRules) {
    Key key;
    ASSERT_EQ(Key::Create(Hive::CurrentUser, "a", key), Error::Ok);
    EXPECT_EQ(Key::Open(Hive::CurrentUser, "a\\missing", key), Error::NotFound);
    EXPECT_FALSE(key.IsOpen()) << "a failed open leaves the handle closed";

    bool isNew = false;
    ASSERT_EQ(Key::Create(Hive::CurrentUser, "one\\two\\three", key, &isNew), Error::Ok);
    EXPECT_TRUE(isNew);
    EXPECT_EQ(Key::Open(Hive::CurrentUser, "one\\two", key), Error::Ok);
    EXPECT_EQ(key.Path(), "one\\two");
    ASSERT_EQ(key.OpenSubKey("three", key), Error::Ok) << "the result may land in the same handle";
    EXPECT_EQ(key.Path(), "one\\two\\three");
    EXPECT_EQ(Key::Open(Hive::CurrentUser, "one\\two\\", key), Error::Ok) << "trailing backslashes are ignored";
    EXPECT_EQ(key.Path(), "one\\two");
    EXPECT_EQ(Key::Open(Hive::CurrentUser, "", key), Error::Ok);
    EXPECT_EQ(key.Path(), "");

    struct Bad {
        const char* what;
        std::string path;
    };
    const std::vector<Bad> bad = {
        {"leading backslash", "\\one"},
        {"empty name inside", "one\\\\two"},
        {"NUL in a name", std::string("on\0e", 4)},
        {"name of 256 characters", std::string(256, 'k')},
        {"513 levels",
         [] {
             std::string p = "k";
             for (int i = 1; i < 513; ++i) p += "\\k";
             return p;
         }()},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.what);
        EXPECT_EQ(Key::Create(Hive::CurrentUser, b.path, key), Error::InvalidArgument);
        EXPECT_EQ(Key::Open(Hive::CurrentUser, b.path, key), Error::InvalidArgument);
    }
    std::string deepest = "k";
    for (int i = 1; i < 512; ++i) deepest += "\\k";
    EXPECT_EQ(Key::Create(Hive::CurrentUser, deepest, key), Error::Ok);
    EXPECT_EQ(key.CreateSubKey("one more", key), Error::InvalidArgument);
    EXPECT_EQ(Key::Create(Hive::CurrentUser, "é" + std::string(254, 'k'), key), Error::Ok) << "255 characters";

    ASSERT_EQ(Key::Create(Hive::CurrentUser, "values", key), Error::Ok);
    EXPECT_EQ(key.SetDword(std::string(16383, 'v'), 1), Error::Ok);
    EXPECT_EQ(key.SetDword(std::string(16384, 'v'), 1), Error::InvalidArgument);
    EXPECT_EQ(key.SetDword(std::string("a\0b", 3), 1), Error::InvalidArgument);
}

TEST_F(RegistryTest, DeletingTrees) {
    Key key;
    ASSERT_EQ(Key::Create(Hive::CurrentUser, "top\\mid\\low", key), Error::Ok);
    ASSERT_EQ(key.SetDword("v", 1), Error::Ok);
    Key kept;
    ASSERT_EQ(Key::Create(Hive::CurrentUser, "top\\kept", kept), Error::Ok);

    EXPECT_EQ(reg::DeleteKeyTree(Hive::CurrentUser, "TOP\\MID"), Error::Ok);
    EXPECT_EQ(Key::Open(Hive::CurrentUser, "top\\mid", key), Error::NotFound);
    EXPECT_EQ(Key::Open(Hive::CurrentUser, "top\\kept", key), Error::Ok);
    EXPECT_EQ(reg::DeleteKeyTree(Hive::CurrentUser, "top\\mid"), Error::NotFound);
    EXPECT_EQ(reg::DeleteKeyTree(Hive::CurrentUser, ""), Error::InvalidArgument) << "the hive's root stays";

    // A handle to a deleted key reports it and brings nothing back.
    Key top;
    ASSERT_EQ(Key::Open(Hive::CurrentUser, "top", top), Error::Ok);
    ASSERT_EQ(kept.DeleteTree(""), Error::Ok);
    uint32_t v = 0;
    EXPECT_EQ(kept.QueryDword("v", v), Error::NotFound);
    EXPECT_EQ(kept.SetDword("v", 1), Error::NotFound);
    EXPECT_EQ(kept.CreateSubKey("child", key), Error::NotFound);
    std::vector<std::string> names;
    ASSERT_EQ(top.GetSubKeyNames(names), Error::Ok);
    EXPECT_TRUE(names.empty());
    ASSERT_EQ(top.DeleteTree(""), Error::Ok);
    EXPECT_EQ(Key::Open(Hive::CurrentUser, "top", key), Error::NotFound);
}

TEST_F(RegistryTest, AClosedHandleDoesNothing) {
    Key key;
    uint32_t dword = 0;
    std::string text;
    std::vector<std::string> names;
    Key out;
    EXPECT_EQ(key.SetDword("x", 1), Error::NotOpen);
    EXPECT_EQ(key.QueryDword("x", dword), Error::NotOpen);
    EXPECT_EQ(key.DeleteValue("x"), Error::NotOpen);
    EXPECT_EQ(key.EnumSubKey(0, text), Error::NotOpen);
    EXPECT_EQ(key.GetValueNames(names), Error::NotOpen);
    EXPECT_EQ(key.OpenSubKey("x", out), Error::NotOpen);
    EXPECT_EQ(key.CreateSubKey("x", out), Error::NotOpen);
    EXPECT_EQ(key.DeleteTree("x"), Error::NotOpen);
    ASSERT_EQ(Key::Create(Hive::CurrentUser, "x", key), Error::Ok);
    key.Close();
    EXPECT_EQ(key.SetDword("x", 1), Error::NotOpen);
}

TEST_F(RegistryTest, HivesAreSeparateFiles) {
    Key user, machine;
    ASSERT_EQ(Key::Create(Hive::CurrentUser, "Software\\Skype\\Phone", user), Error::Ok);
    ASSERT_EQ(user.SetString("SkypePath", "/usr/bin/skype"), Error::Ok);
    EXPECT_EQ(Key::Open(Hive::LocalMachine, "Software\\Skype\\Phone", machine), Error::NotFound);
    ASSERT_EQ(Key::Create(Hive::LocalMachine, "Software\\Skype\\Phone", machine), Error::Ok);
    ASSERT_EQ(machine.SetString("SkypePath", "/opt/skype"), Error::Ok);
    std::string path;
    ASSERT_EQ(user.QueryString("SkypePath", path), Error::Ok);
    EXPECT_EQ(path, "/usr/bin/skype");
    EXPECT_EQ(machine.GetHive(), Hive::LocalMachine);
    EXPECT_EQ(reg::HiveFilePath(Hive::CurrentUser), m_folder + "/user.registry");
    EXPECT_EQ(reg::HiveFilePath(Hive::LocalMachine), m_folder + "/machine.registry");
    EXPECT_NE(ReadFresh(m_folder + "/machine.registry").Find({"SOFTWARE", "SKYPE", "PHONE"}), nullptr);
}

TEST_F(RegistryTest, ReadingCreatesNothingAndUnchangedWritesLeaveTheFileAlone) {
    Key key;
    EXPECT_EQ(Key::Open(Hive::CurrentUser, "", key), Error::Ok);
    EXPECT_EQ(Key::Open(Hive::CurrentUser, "Software", key), Error::NotFound);
    EXPECT_FALSE(std::filesystem::exists(m_folder));

    ASSERT_EQ(Key::Create(Hive::CurrentUser, "Software", key), Error::Ok);
    ASSERT_EQ(key.SetDword("Same", 1), Error::Ok);
    struct stat before {
    }, after{};
    ASSERT_EQ(::stat(m_userFile.c_str(), &before), 0);
    ASSERT_EQ(key.SetDword("same", 1), Error::Ok);
    ASSERT_EQ(Key::Create(Hive::CurrentUser, "software", key), Error::Ok);
    ASSERT_EQ(::stat(m_userFile.c_str(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino);
}

}  // namespace
}  // namespace registry_test
