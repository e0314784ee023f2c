// The catalogue of language files: the folder's files and the custom one.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/text/Format.h"
#include "settings/LanguageCatalogue.h"
#include "settings_test_support.h"

namespace {

using LanguageCatalogue = LanguageFolderTest;

std::string Header(const std::string& language, int version) {
    return platform::text::Format("FILEVERSION=2\r\nLANGUAGE=%s\r\nLANGVERSION=%d\r\n", language.c_str(), version);
}

TEST_F(LanguageCatalogue, EmptyFolder) {
    CLanguageCatalogue catalogue;
    catalogue.Rebuild("");
    EXPECT_EQ(catalogue.GetCount(), 0u);
    std::string text = "untouched";
    EXPECT_FALSE(catalogue.GetName(0, text));
    EXPECT_FALSE(catalogue.GetPath(0, text));
    EXPECT_EQ(text, "untouched");
}

TEST_F(LanguageCatalogue, HundredFiftyFilesGiveNinetyNineAndTheCustomOne) {
    for (int i = 0; i < 150; ++i)
        WriteFile(platform::text::Format("L%03d.lang", i), Header("L" + std::to_string(i), i));
    char custom[] = "/tmp/talmo-custom-XXXXXX";
    ASSERT_NE(::mkdtemp(custom), nullptr);
    const std::string customPath = std::string(custom) + "/Mine.lang";
    std::ofstream(customPath) << Header("L7", 70);

    CLanguageCatalogue catalogue;
    catalogue.Rebuild(customPath);
    ASSERT_EQ(catalogue.GetCount(), 100u);
    std::set<std::string> paths;
    for (size_t i = 0; i < 99; ++i) {
        std::string name, path;
        ASSERT_TRUE(catalogue.GetName(i, name));
        ASSERT_TRUE(catalogue.GetPath(i, path));
        EXPECT_EQ(path.rfind(m_folder, 0), 0u);
        int32_t version = -1;
        EXPECT_TRUE(catalogue.GetLanguageVersion(path, version));
        EXPECT_EQ("L" + std::to_string(version), name);
        paths.insert(path);
    }
    EXPECT_EQ(paths.size(), 99u);
    std::string name, path;
    ASSERT_TRUE(catalogue.GetName(99, name));
    EXPECT_EQ(name, "Custom language file (L7)");
    ASSERT_TRUE(catalogue.GetPath(99, path));
    EXPECT_EQ(path, customPath);
    int32_t version = 0;
    EXPECT_TRUE(catalogue.GetLanguageVersion(customPath, version));
    EXPECT_EQ(version, 70);
    EXPECT_FALSE(catalogue.GetName(100, name));
    std::filesystem::remove_all(custom);
}

TEST_F(LanguageCatalogue, UnreadableHeadersAreLeftOut) {
    WriteFile("German.lang", Header("Deutsch", 2));
    WriteFile("Zero.lang", "FILEVERSION=0\nLANGUAGE=Null\nLANGVERSION=1\n");
    WriteFile("NoName.lang", "FILEVERSION=2\nLANGVERSION=1\n");
    WriteFile("NoVersion.lang", "FILEVERSION=2\nLANGUAGE=Ohne\n");
    WriteFile("French.lang", Header("Français", 4));
    WriteFile("notes.txt", Header("Text", 1));
    std::filesystem::create_directory(m_folder + "Folder.lang");
    std::filesystem::create_symlink(m_folder + "German.lang", m_folder + "Link.lang");

    CLanguageCatalogue catalogue;
    catalogue.Rebuild("");
    catalogue.Rebuild("Missing.lang");
    ASSERT_EQ(catalogue.GetCount(), 2u);
    std::set<std::string> names;
    for (size_t i = 0; i < 2; ++i) {
        std::string name;
        ASSERT_TRUE(catalogue.GetName(i, name));
        names.insert(name);
    }
    EXPECT_EQ(names, (std::set<std::string>{"Deutsch", "Français"}));
}

TEST_F(LanguageCatalogue, CustomFileOfTheFolderIsListedTwice) {
    const std::string german = WriteFile("German.lang", Header("Deutsch", 2));
    CLanguageCatalogue catalogue;
    catalogue.Rebuild("German.lang");
    ASSERT_EQ(catalogue.GetCount(), 2u);
    std::string name, path;
    ASSERT_TRUE(catalogue.GetName(1, name));
    EXPECT_EQ(name, "Custom language file (Deutsch)");
    ASSERT_TRUE(catalogue.GetPath(1, path));
    EXPECT_EQ(path, "German.lang");
    int32_t version = 0;
    std::string upper = german;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_FALSE(catalogue.GetLanguageVersion(m_folder + "Other.lang", version));
    EXPECT_TRUE(catalogue.GetLanguageVersion(upper, version));
    EXPECT_EQ(version, 2);
}

}  // namespace
