#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "protocol/signaling/names/CountryNames.h"
#include "protocol/signaling/names/LanguageNames.h"

namespace {

constexpr int32_t Language(char a, char b) { return a << 8 | b; }

struct NameCase {
    int32_t code;
    const char* expected;
};

class LanguageNameTest : public testing::TestWithParam<NameCase> {};

TEST_P(LanguageNameTest, NamesTheCodeOrGivesTheDefault) {
    EXPECT_STREQ(GetLanguageName(GetParam().code, "x"), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, LanguageNameTest,
                         testing::Values(NameCase{0x6465, "German"}, NameCase{0x4445, "x"},  // upper case: no name
                                         NameCase{0x6564, "x"},                              // swapped letters
                                         NameCase{Language('e', 'n'), "English"}, NameCase{Language('t', 'w'), "Twi"},
                                         NameCase{Language('u', 'k'), "Ukrainian"},
                                         NameCase{Language('l', 'v'), "Latvian, Lettish"},
                                         NameCase{Language('i', 'w'), "Hebrew"}, NameCase{Language('a', 'a'), "Afar"},
                                         NameCase{Language('z', 'u'), "Zulu"}, NameCase{Language('x', 'x'), "x"},
                                         NameCase{0, "x"}, NameCase{0xFFFF, "x"}, NameCase{-1, "x"}));

// A code is valid exactly when it has a name.
TEST(LanguageNames, IsValidLanguageAcceptsTheNamedCodesOnly) {
    EXPECT_FALSE(IsValidLanguage(0));
    EXPECT_FALSE(IsValidLanguage(0xFFFF));
    EXPECT_FALSE(IsValidLanguage(-1));
    EXPECT_FALSE(IsValidLanguage(0x4445));  // upper case
    EXPECT_TRUE(IsValidLanguage(Language('t', 'w')));
    EXPECT_TRUE(IsValidLanguage(0x6465));
    size_t valid = 0;
    for (int32_t code = 0; code <= 0xFFFF; ++code) {
        EXPECT_EQ(IsValidLanguage(code), GetLanguageName(code, "invalid") != std::string("invalid")) << code;
        valid += IsValidLanguage(code) ? 1 : 0;
    }
    EXPECT_EQ(valid, kLanguageNameCount);
}

class CountryNameTest : public testing::TestWithParam<NameCase> {};

TEST_P(CountryNameTest, NamesTheCodeOrGivesTheDefault) {
    EXPECT_STREQ(GetCountryName(GetParam().code, "?"), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, CountryNameTest,
                         testing::Values(NameCase{-6, "Fuckers"}, NameCase{-13, "Vpn"},
                                         NameCase{-14, "ARM-AC like carrier"}, NameCase{-12, "SMS Spammers"},
                                         NameCase{-10, "Fraud"}, NameCase{0, "?"}, NameCase{-1, "?"},
                                         NameCase{840, "United States"}, NameCase{276, "Germany"},
                                         NameCase{736, "Sudan"}, NameCase{729, "Sudan"}, NameCase{728, "South Sudan"},
                                         NameCase{530, "Netherlands Antilles"}, NameCase{384, "Cote DIvoire"},
                                         NameCase{275, "Palestina"}, NameCase{4, "Afghanistan"},
                                         NameCase{894, "Zambia"}, NameCase{895, "?"}, NameCase{1000, "?"}));

TEST(CountryNames, NameExactlyTheKnownCodes) {
    size_t named = 0;
    for (int32_t code = -1000; code <= 1000; ++code)
        if (GetCountryName(code, nullptr) != nullptr) ++named;
    EXPECT_EQ(named, kCountryNameCount);
    EXPECT_EQ(named, 256u);
}

TEST(LanguageNames, NameExactlyTheKnownTwoLetterCodes) {
    size_t named = 0;
    for (int32_t code = 0; code <= 0xFFFF; ++code) {
        if (GetLanguageName(code, nullptr) == nullptr) continue;
        ++named;
        EXPECT_TRUE(std::islower(code >> 8) && std::islower(code & 0xFF)) << code;
    }
    EXPECT_EQ(named, kLanguageNameCount);
    EXPECT_EQ(named, 138u);
}

}  // namespace
