// The country of a number's leading digits: the flag table (with the shared
// calling codes split) and the number functions' table, by their edge cases
// and beside libphonenumber's example number of every region.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "countries/CountryFromNumber.h"
#include "countries/CountryTables.h"
#include "reference_support.h"

namespace {

constexpr int32_t kUntouched = 12345;
constexpr int32_t kNoMatch = kUntouched;

struct NumberCase {
    const char* number;
    int32_t country;  // kNoMatch: false and the output left alone
};

TEST(DetectCountryFromNumber, Cases) {
    const NumberCase cases[] = {
        {"", kNoMatch},       {"1", kNoMatch},      {"120", kNoMatch}, {"1200", kNoMatch},   {"12005551234", kNoMatch},
        {"1201", 840},        {"12125551234", 840}, {"1416", 124},     {"14165550000", 124}, {"1809", 214},
        {"18095551234", 214}, {"1684", 16},         {"684", 16},       {"33", 250},          {"331234", 250},
        {"79", 643},          {"79161234567", 643}, {"7701", 398},     {"7703", kNoMatch},   {"77031234567", kNoMatch},
        {"262262", 638},      {"262269", 175},      {"262", kNoMatch}, {"97250", 376},       {"97259", 275},
        {"970", 275},         {"355", -1},          {"35569123", -1},  {"93", -1},           {"4930", 276},
        {"49", 276},          {"67210", 10},        {"6723", 574},     {"44", 826},          {"4420", 826},
        {"+49", kNoMatch},
    };
    for (const NumberCase& c : cases) {
        int32_t country = kUntouched;
        const bool found = DetectCountryFromNumber(c.number, &country);
        EXPECT_EQ(found, c.country != kNoMatch) << c.number;
        EXPECT_EQ(country, c.country) << c.number;
    }
}

TEST(GetCountryFromInternationalNumber, Cases) {
    const NumberCase cases[] = {
        {"31201234567", 528}, {"441624123456", 833}, {"4420", 826},
        {"12045551234", 124}, {"16045551234", 840},  {"18095551234", 214},
        {"1", 840},           {"6189162000", 166},   {"61891", 36},
        {"7", 643},           {"77012345678", 643},  {"672", 10},
        {"6721234", 10},      {"28", kNoMatch},      {"0031", kNoMatch},
        {"", kNoMatch},       {"269", 174},          {"995", 268},
        {"379", 336},         {"599", 530},          {"249", 736},
        {"211", 728},         {"616724", 162},       {"619164", 162},
        {"a1", kNoMatch},
    };
    for (const NumberCase& c : cases) {
        int32_t country = kUntouched;
        const bool found = GetCountryFromInternationalNumber(c.number, &country);
        EXPECT_EQ(found, c.country != kNoMatch) << c.number;
        EXPECT_EQ(country, c.country) << c.number;
    }
}

// The shared enumeration of countries goes through the same functions.
TEST(CountryFromNumber, TakesAnEnumerationOfCountries) {
    enum ETestCountry : int32_t { none = 0 };
    ETestCountry country = none;
    EXPECT_TRUE(DetectCountryFromNumber("1416", &country));
    EXPECT_EQ(country, 124);
    EXPECT_TRUE(GetCountryFromInternationalNumber("4930", &country));
    EXPECT_EQ(country, 276);
    EXPECT_FALSE(GetCountryFromInternationalNumber("", &country));
    EXPECT_EQ(country, 276);
}

// libphonenumber's example number of every region, as international digits,
// must give the region's country; the tables' own answers where they differ
// are listed (0: no match).
TEST(CountryFromNumber, ExampleNumbersBesidePhonenumbers) {
    const std::string program =
        "import phonenumbers\n"
        "for r in sorted(phonenumbers.SUPPORTED_REGIONS):\n"
        "    e = phonenumbers.example_number(r)\n"
        "    if e is not None:\n"
        "        print(r.lower(), str(e.country_code) + phonenumbers.national_significant_number(e))\n";
    // Region: the flag table's answer, the number functions' answer.
    struct Deviation {
        int32_t detect;
        int32_t international;
    };
    const std::map<std::string, Deviation> deviations = {
        {"ac", {0, 0}},                          // Ascension (247) and Kosovo (383): no country here
        {"xk", {0, 0}},     {"af", {-1, 4}},     // 93 names no country in the flag table
        {"al", {-1, 8}},                         // 355 likewise
        {"ax", {246, 246}},                      // Åland shares 358 with Finland
        {"bl", {312, 312}},                      // Saint Barthélemy: 590 is Guadeloupe
        {"bq", {530, 530}},                      // 599 stays the Netherlands Antilles
        {"cw", {530, 530}}, {"cc", {36, 166}},   // the flag table has no Cocos prefix
        {"cx", {36, 36}},   {"eh", {504, 504}},  // Western Sahara shares 212 with Morocco
        {"gg", {826, 826}},                      // the Crown dependencies share 44
        {"je", {826, 826}}, {"im", {826, 833}}, {"kz", {398, 643}},  // 7 is Russia in the number functions
        {"mf", {312, 312}}, {"nf", {10, 10}},                        // 6721 is Antarctica
        {"sd", {729, 736}},                                          // 249 is the former Sudan in the number functions
        {"sj", {578, 578}},                                          // Svalbard shares 47 with Norway
        {"ss", {0, 728}},                                            // 211 is not in the flag table
        {"sx", {840, 840}},                                          // 1721 is not listed
        {"ta", {654, 654}},                                          // Tristan da Cunha: no code of its own
        {"va", {380, 380}},                                          // the example number is on Italy's 06
        {"yt", {175, 638}},                                          // 262 is Réunion in the number functions
    };
    std::vector<std::string> lines;
    TALMO_RUN_PHONENUMBERS(program, "", lines);
    ASSERT_GT(lines.size(), 200u);
    std::map<std::string, int32_t> numericOf;
    for (int32_t country = 0; country <= 999; ++country) numericOf.emplace(GetCountryIsoCode(country), country);
    numericOf["sd"] = 729;
    size_t deviating = 0;
    for (const std::string& line : lines) {
        const std::string region = line.substr(0, 2);
        const std::string number = line.substr(3);
        const auto known = numericOf.find(region);
        const auto deviation = deviations.find(region);
        int32_t detect = 0, international = 0;
        DetectCountryFromNumber(number, &detect);
        GetCountryFromInternationalNumber(number, &international);
        if (deviation != deviations.end()) {
            ++deviating;
            EXPECT_EQ(detect, deviation->second.detect) << line;
            EXPECT_EQ(international, deviation->second.international) << line;
            continue;
        }
        ASSERT_NE(known, numericOf.end()) << line;
        EXPECT_EQ(detect, known->second) << line;
        EXPECT_EQ(international, known->second) << line;
    }
    EXPECT_EQ(deviating, deviations.size());
}

}  // namespace
