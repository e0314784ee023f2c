// Cleaning, normalising, checking and comparing numbers by the dialling
// plans of their countries.
#include <gtest/gtest.h>

#include <string>

#include "countries/PhoneNumbers.h"

namespace {

// Runs the phone number functions over tables of typed texts and expected results, in which
// kFails, a null pointer, marks a number that must be refused. Several of the functions edit their
// string in place and return whether they succeeded, so the loops copy each case into a fresh
// std::string and check both the return value and the text. The helper tests cover cleaning,
// separators, leading zeros and a trunk prefix left after the calling code. The validity and
// comparison tests look at the same rules from the caller's side.
constexpr const char* kFails = nullptr;

struct NormalizeCase {
    int32_t country;
    // Decides whether separators between the digits survive: "+31 (20) 123" becomes "31 (20) 123"
    // with it and "3120123" without.
    bool keepSeparators;
    const char* number;
    const char* result;  // kFails: false, the number left as typed
};

TEST(NormalizePhoneNumber, ByCountry) {
    // In the national form the trunk prefix gives way to the calling code: for 528, "020 1234567"
    // loses "0" and gains "31". An international prefix is just removed. A calling code with
    // nothing after it is refused, so "0031" fails while "00312" passes. For 840 a number without
    // the trunk "1" is returned as typed, without a calling code.
    const NormalizeCase cases[] = {
        // 528: trunk "0", calling code 31.
        {528, false, "+31 20 123 4567", "31201234567"},
        {528, false, "0031 20 123 4567", "31201234567"},
        {528, false, "020 1234567", "31201234567"},
        {528, false, "31201234567", "31201234567"},
        {528, false, "+0031 20 1234567", "31201234567"},
        {528, false, "+031 201234567", kFails},
        {528, false, "+000 31 2012", kFails},
        {528, false, "+5", kFails},
        {528, false, "+", kFails},
        {528, false, "  (020) 123-4567\t", "31201234567"},
        {528, false, "+31 (20) 123", "3120123"},
        {528, true, "+31 (20) 123", "31 (20) 123"},
        // A separator after a removed prefix stays in front.
        {528, true, "00 31 20 1234567", " 31 20 1234567"},
        {528, true, "020 1234567", "3120 1234567"},
        {528, false, "0", kFails},
        {528, false, "0031", kFails},
        {528, false, "00312", "312"},
        {528, false, "003", kFails},
        // 724: no trunk prefix; numbers beginning with 34 are international.
        {724, false, "34912345678", "34912345678"},
        {724, false, "912345678", "34912345678"},
        {724, false, "0912345678", "34912345678"},
        // 380: the leading zero stays after the calling code.
        {380, false, "0612345678", "390612345678"},
        // 840: "011", trunk "1", calling code 1.
        {840, false, "011 44 20 7946 0000", "442079460000"},
        {840, false, "1 212 555 1234", "12125551234"},
        {840, false, "212 555 1234", "2125551234"},
        {840, false, "1", kFails},
        // 208: plan class 2.
        {208, false, "012345678", "4512345678"},
        {208, false, "12345678", "12345678"},
        {208, false, "0045 12345678", "4512345678"},
        // 831: plan class 4.
        {831, false, "01481 123456", kFails},
        {831, false, "+44 1481 123456", "441481123456"},
        // 0: an unknown country.
        {0, false, "0031 6 12345678", "31612345678"},
        {0, false, "612345678", "612345678"},
        {0, false, "0612345678", kFails},
        {0, false, "000", kFails},
        // Other plans.
        {348, false, "06 1 234 5678", "3612345678"},
        {882, false, "0 685 12345", "68512345"},
        {882, false, "012345", "12345"},
        {184, false, "00 6821234", "6821234"},
        {184, false, "00 682", kFails},
    };
    for (const NormalizeCase& c : cases) {
        std::string number = c.number;
        const bool ok = NormalizePhoneNumber(number, c.country, c.keepSeparators);
        EXPECT_EQ(ok, c.result != kFails) << c.country << " '" << c.number << "'";
        // A refused number must come back exactly as typed, separators included, so callers can
        // still show it.
        EXPECT_EQ(number, c.result != kFails ? c.result : c.number) << c.country << " '" << c.number << "'";
    }
}

TEST(NormalizePhoneNumber, AreaCodeAndDetectedCountry) {
    const std::string area = "20";
    std::string number = "1234567";
    // Starts at a value that is no expected result, so the check below proves the function wrote
    // it.
    int32_t detected = 0;
    // The parts are joined as calling code, area code and number: 31, 20 and 1234567.
    EXPECT_TRUE(NormalizePhoneNumber(number, 528, false, &detected, &area));
    EXPECT_EQ(number, "31201234567");
    EXPECT_EQ(detected, 528);
    // An area code written with its trunk prefix loses it.
    const std::string areaWithTrunk = "020";
    number = "1234567";
    EXPECT_TRUE(NormalizePhoneNumber(number, 528, false, nullptr, &areaWithTrunk));
    EXPECT_EQ(number, "31201234567");
    // A number with the international prefix needs no area code.
    number = "0044 20 7946 0000";
    detected = 0;
    // The detected country comes from the number itself: 44 yields 826 although the call names
    // 528.
    EXPECT_TRUE(NormalizePhoneNumber(number, 528, false, &detected, &area));
    EXPECT_EQ(number, "442079460000");
    EXPECT_EQ(detected, 826);
    // A result no prefix names leaves the detected country alone.
    number = "+28 123";
    detected = 5;
    // Success does not imply that a country was found, so callers must set the variable before the
    // call.
    EXPECT_TRUE(NormalizePhoneNumber(number, 528, false, &detected));
    EXPECT_EQ(detected, 5);
    // An empty number fails even with an area code.
    number = "";
    EXPECT_FALSE(NormalizePhoneNumber(number, 208, false, nullptr, &area));
}

TEST(CleanPhoneNumber, Outputs) {
    struct Case {
        const char* number;
        bool keepPlus;
        const char* digits;
        const char* separators;
    };
    // The digits output drops separators and letters; the other output keeps separators between
    // digits. A zero typed before the plus disappears from both. With keepPlus, "(+31) 20" keeps
    // its plus in the digits but not in the separated text, where a bracket comes first. The byte
    // 0x96 is kept as a separator, whereas the three-byte UTF-8 dash is dropped. Literals are
    // split after hex escapes because a following digit would be read as part of the escape.
    const Case cases[] = {
        {" +0031 (20) 123-45.67 ", false, "31201234567", "31 (20) 123-45.67"},
        {"0+31", false, "31", "31"},
        {"+31 20", true, "+3120", "+31 20"},
        {"(+31) 20", true, "+3120", "(31) 20"},
        {"12a3\xE2\x80\x93"
         "4",
         true, "1234",
         "123"
         "4"},
        {"1\x96"
         "2",
         true, "12",
         "1\x96"
         "2"},
        {"", false, "", ""},
    };
    for (const Case& c : cases) {
        // The outputs start with content to show that they are replaced and not appended to.
        std::string digits = "x", separators = "x";
        CleanPhoneNumber(c.number, &digits, &separators, c.keepPlus);
        EXPECT_EQ(digits, c.digits) << c.number;
        EXPECT_EQ(separators, c.separators) << c.number;
    }
    std::string only;
    // Either output may be left out; here a null pointer skips the separated text.
    CleanPhoneNumber("+49 30", &only, nullptr, false);
    EXPECT_EQ(only, "4930");
}

TEST(IsPhoneNumberSeparator, Bytes) {
    for (char c : std::string("\t ()-./\x96")) EXPECT_TRUE(IsPhoneNumberSeparator(c)) << int(c);
    // Line breaks are refused although tab and space are accepted, and 0x97 is refused although
    // its neighbour 0x96 is accepted.
    for (char c : std::string("_,+0a\r\n\x97")) EXPECT_FALSE(IsPhoneNumberSeparator(c)) << int(c);
}

TEST(IsValidPhoneNumber, Cases) {
    struct Case {
        const char* number;
        int32_t country;
        bool emptyIsValid;
        bool valid;
    };
    // Blanks count as empty, so emptyIsValid decides for them too. The other results follow
    // normalising: "0612345678" fails for country 0 because there is no calling code to replace
    // the zero, while "555" needs none. Letters and a plus in the middle make a number invalid
    // even though CleanPhoneNumber would drop letters.
    const Case cases[] = {
        {"", 528, true, true},
        {"", 528, false, false},
        {"  \t ", 528, true, true},
        {" \t", 528, false, false},
        {"0000", 528, false, false},
        {"5", 528, false, false},
        {"12a4", 528, false, false},
        {"12+4", 528, false, false},
        {"+31 20 1234567", 528, false, true},
        {"020-1234567", 528, false, true},
        {"01481 123456", 831, false, false},
        {"0612345678", 0, false, false},
        {"+49 30 1234\r\n\x1b[31m", 0, false, false},
        {"callto:+4930", 0, false, false},
        {"+4930123", 0, false, true},
        {"555", 0, false, true},
        {"+1", 0, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsValidPhoneNumber(c.number, c.country, c.emptyIsValid), c.valid) << "'" << c.number << "'";
    }
    // The in-place form trims and leaves a valid number normalised.
    std::string number = " 020 1234567 ";
    EXPECT_TRUE(IsValidPhoneNumberEx(number, 528, true, false));
    // The space after the trunk prefix is kept, so the result is valid but not pure digits.
    EXPECT_EQ(number, "3120 1234567");
    number = " 12a4 ";
    EXPECT_FALSE(IsValidPhoneNumberEx(number, 528, true, false));
    // A refused number is still trimmed, but otherwise unchanged.
    EXPECT_EQ(number, "12a4");
}

TEST(ComparePhoneNumbers, Cases) {
    // Both sides normalise to 31201234567, so the spelling does not matter.
    EXPECT_TRUE(ComparePhoneNumbers("020-1234567", "+31 20 1234567", 528, true, true));
    EXPECT_TRUE(ComparePhoneNumbers("0031201234567", "31201234567", 528, true, true));
    EXPECT_FALSE(ComparePhoneNumbers("0201234567", "0201234568", 528, true, true));
    EXPECT_FALSE(ComparePhoneNumbers("", "", 528, true, true));
    EXPECT_FALSE(ComparePhoneNumbers("", "020 1234567", 528, true, true));
    // With the checks on, an invalid number does not even match itself.
    EXPECT_FALSE(ComparePhoneNumbers("12a4", "12a4", 528, true, true));
    // Without the checks the texts are compared as they normalise (or stand).
    EXPECT_TRUE(ComparePhoneNumbers("12a4", "12A4", 528, false, false));
    EXPECT_TRUE(ComparePhoneNumbers("", "", 528, false, false));
    // The first of the two flags is the one that refuses empty texts; with the second alone, two
    // empty texts are equal.
    EXPECT_FALSE(ComparePhoneNumbers("", "", 528, true, false));
    EXPECT_TRUE(ComparePhoneNumbers("", "", 528, false, true));
}

TEST(ConvertLeadingZeros, Rules) {
    const std::string code = "31";
    struct Case {
        const char* number;
        const std::string* callingCode;
        const char* result;
    };
    // Two leading zeros are removed as an international prefix; a single one is replaced by the
    // calling code, so "06" becomes "316" and fails when no code is given. Fewer than two
    // remaining digits are refused: "003" would leave just "3".
    const Case cases[] = {
        {"", &code, kFails},  {"5", &code, kFails},    {"0", &code, kFails},
        {"12", &code, "12"},  {"0031", &code, "31"},   {"003", &code, kFails},
        {"06", &code, "316"}, {"06", nullptr, kFails}, {"00", nullptr, kFails},
    };
    for (const Case& c : cases) {
        std::string number = c.number;
        const bool ok = ConvertLeadingZeros(number, c.callingCode);
        EXPECT_EQ(ok, c.result != kFails) << c.number;
        EXPECT_EQ(number, ok ? c.result : c.number) << c.number;
    }
}

TEST(RemoveTrunkPrefixAfterCallingCode, Rules) {
    struct Case {
        int32_t country;
        const char* number;
        const char* result;
    };
    // The trunk prefix is removed when it directly follows the country's own calling code:
    // "360612345" is 36, 06 and 12345, and loses the 06. "49030" does not begin with 31 and stays.
    // 208 has no trunk prefix to remove, and the number for 831 keeps its zero after 44.
    const Case cases[] = {
        {528, "310201234567", "31201234567"},
        {528, "31201234567", "31201234567"},
        {528, "49030", "49030"},
        {840, "112125551234", "12125551234"},
        {348, "360612345", "3612345"},
        {208, "45012345678", "45012345678"},
        {831, "44012345", "44012345"},
        {0, "0012", "0012"},
    };
    for (const Case& c : cases) {
        std::string number = c.number;
        // Nothing is returned, so the text alone shows whether a prefix was removed.
        RemoveTrunkPrefixAfterCallingCode(number, c.country);
        EXPECT_EQ(number, c.result) << c.country << " " << c.number;
    }
}

}  // namespace
