#include "platform/text/Case.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/text/Utf8.h"

namespace {

using platform::text::CompareNoCase;
using platform::text::EqualsNoCase;
using platform::text::FoldCase;

struct CaseRow {
    const char* a;
    const char* b;
    bool equal;
};

// The one meaning of "equal without regard to case" for every name of the
// system. Rows beyond ASCII assume the C.UTF-8 tables, present here.
TEST(Case, EqualWithoutRegardToCase) {
    const std::vector<CaseRow> rows = {
        {"Software\\Talmo", "SOFTWARE\\talmo", true},
        {"abc", "abd", false},
        {"abc", "ab", false},
        {"", "", true},
        {"_", "_", true},
        {"[", "{", false},                               // not letters: no case
        {"\xC3\x84pfel", "\xC3\xA4PFEL", true},          // Äpfel / äPFEL
        {"\xC3\x84", "A", false},                        // no accents dropped
        {"\xC3\x96\xC3\x9C", "\xC3\xB6\xC3\xBC", true},  // ÖÜ / öü
        {"\xCE\xA3", "\xCF\x83", true},                  // Σ / σ
        {"\xCF\x82", "\xCF\x83", true},                  // final ς / σ
        {"\xE2\x84\xAA", "k", true},                     // Kelvin sign / k
        {"\xC4\xB1", "I", true},                         // dotless ı / I
        {"\xC3\x9F", "\xE1\xBA\x9E", true},              // ß / ẞ
        {"\xC3\x9F", "ss", false},                       // no mapping to two characters
        {"\xD0\x96", "\xD0\xB6", true},                  // Ж / ж
        {"\xC3", "\xC3", true},                          // a stray byte matches itself
        {"\xC3", "\xE3", false},                         // ... and nothing else
        {"\xC3\x84", "\xC3\x84\xFF", false},
        {"\xFF", "\xC3\xBF", false},  // stray 0xFF is not ÿ
    };
    for (const CaseRow& r : rows) {
        EXPECT_EQ(EqualsNoCase(r.a, r.b), r.equal) << r.a << " / " << r.b;
        EXPECT_EQ(EqualsNoCase(r.b, r.a), r.equal) << r.b << " / " << r.a;
        EXPECT_EQ(FoldCase(r.a) == FoldCase(r.b), r.equal) << r.a << " / " << r.b;
        EXPECT_EQ(CompareNoCase(r.a, r.b) == 0, r.equal) << r.a << " / " << r.b;
    }
}

TEST(Case, FoldIsLowerCaseAndKeepsStrayBytes) {
    EXPECT_EQ(FoldCase("Talmo\\SETTINGS"), "talmo\\settings");
    EXPECT_EQ(FoldCase("\xC3\x84RGER"), "\xC3\xA4rger");
    EXPECT_EQ(FoldCase("A\xFF"
                       "B\xC3"),
              "a\xFF"
              "b\xC3");
}

TEST(Case, UpperCaseKeepsStrayBytes) {
    EXPECT_EQ(platform::text::UpperCase("talmo-pc7"), "TALMO-PC7");
    EXPECT_EQ(platform::text::UpperCase("\xC3\xA4rger"), "\xC3\x84RGER");
    EXPECT_EQ(platform::text::UpperCase("a\xFF"
                                        "b\xC3"),
              "A\xFF"
              "B\xC3");
    EXPECT_EQ(platform::text::UpperCase(""), "");
}

TEST(Case, OrderIsTheFoldsByteOrder) {
    // Ordered by the folds, bytes unsigned: "_" (0x5F) after letters folded
    // to lower case would be before them; "ä" (C3 A4) after every ASCII.
    EXPECT_LT(CompareNoCase("A", "b"), 0);
    EXPECT_GT(CompareNoCase("B", "a"), 0);
    EXPECT_LT(CompareNoCase("a_", "AB"), 0);
    EXPECT_LT(CompareNoCase("z", "\xC3\x84"), 0);
    EXPECT_LT(CompareNoCase("ab", "ABC"), 0);

    std::map<std::string, int, platform::text::LessNoCase> map;
    map["Key"] = 1;
    map["KEY"] = 2;
    map["\xC3\x84"] = 3;
    EXPECT_EQ(map.size(), 2u);
    EXPECT_EQ(map.find("kEy")->second, 2);
    EXPECT_EQ(map.find("\xC3\xA4")->second, 3);
}

// Folding twice changes nothing, and the upper case of a fold folds back to
// it: so keys kept in upper case (the registry's) and keys kept folded (the
// configuration's) are equal exactly when the fold says so.
TEST(Case, FoldIsStableAndItsUpperCaseFoldsBack) {
    using platform::text::FoldCharacter;
    using platform::text::UpperCaseCharacter;
    for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
        if (!platform::text::IsScalarValue(cp)) continue;
        const char32_t fold = FoldCharacter(cp);
        ASSERT_EQ(FoldCharacter(fold), fold) << std::hex << static_cast<uint32_t>(cp);
        ASSERT_EQ(FoldCharacter(UpperCaseCharacter(fold)), fold) << std::hex << static_cast<uint32_t>(cp);
    }
}

}  // namespace
