// The country tables beside their references: the ISO codes beside the
// iso-codes package's ISO 3166-1 list, the calling codes and dialling
// prefixes beside libphonenumber (python3-phonenumbers), each with the
// table's own deviations listed.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "countries/CountryTables.h"
#include "reference_support.h"

namespace {

struct PlanCase {
    int32_t country;
    const char* international;
    const char* trunk;
    const char* callingCode;
    int planClass;
};

TEST(CountryTables, IsoCodesOfTheEdgeCases) {
    EXPECT_EQ(GetCountryIsoCode(736), "sd");
    EXPECT_EQ(GetCountryIsoCode(729), "sd");
    EXPECT_EQ(GetCountryIsoCode(728), "ss");
    EXPECT_EQ(GetCountryIsoCode(530), "an");
    EXPECT_EQ(GetCountryIsoCode(276), "de");
    EXPECT_EQ(GetCountryIsoCode(4), "af");
    for (int32_t none : {0, 1000, -1, -6, -10, -12, -13, -14, 999, 1}) EXPECT_EQ(GetCountryIsoCode(none), "??") << none;
    int withCode = 0;
    for (int32_t country = -100; country <= 1100; ++country)
        if (GetCountryIsoCode(country) != "??") ++withCode;
    EXPECT_EQ(withCode, 251);
}

TEST(CountryTables, DialingPlansOfTheEdgeCases) {
    const PlanCase cases[] = {
        {840, "011", "1", "1", 1},   {124, "011", "1", "1", 1},   {214, "011", "1", "1", 1},
        {630, "011", "1", "1", 1},   {36, "00", "0", "61", 1},    {162, "00", "0", "61", 1},
        {166, "00", "0", "61", 1},   {882, "0", "0", "685", 1},   {184, "00", "00", "682", 1},
        {276, "00", "0", "49", 1},   {208, "00", "", "45", 2},    {831, "00", "0", "44", 4},
        {10, "00", "0", "672", 4},   {663, "00", "0", "1", 4},    {380, "00", "", "39", 1},
        {516, "00", "0", "261", 1},  {239, "810", "8", "995", 1}, {581, "00", "0", "1", 1},
        {728, "00", "0", "249", 1},  {175, "00", "", "269", 2},   {132, "0", "", "238", 2},
        {348, "00", "06", "36", 1},  {484, "00", "01", "52", 1},  {12, "00", "7", "213", 1},
        {404, "000", "0", "254", 1}, {480, "020", "1", "230", 1}, {428, "00", "8", "371", 2},
        {0, "00", "0", "", 3},       {531, "00", "0", "", 3},     {534, "00", "0", "", 3},
        {535, "00", "0", "", 3},     {736, "00", "0", "", 3},     {-10, "00", "0", "", 3},
    };
    for (const PlanCase& c : cases) {
        // Strings handed in with content come back with the plan's values only.
        std::string international = "junk", trunk = "junk", code = "junk";
        EXPECT_EQ(GetCountryDialingPlan(c.country, international, trunk, code), c.planClass) << c.country;
        EXPECT_EQ(international, c.international) << c.country;
        EXPECT_EQ(trunk, c.trunk) << c.country;
        EXPECT_EQ(code, c.callingCode) << c.country;
    }
}

TEST(CountryTables, PlanClassesCount) {
    std::map<int, int> classes;
    for (int32_t country = -100; country <= 1100; ++country) {
        std::string international, trunk, code;
        const int planClass = GetCountryDialingPlan(country, international, trunk, code);
        ++classes[planClass];
        EXPECT_EQ(planClass == dpcUnknown, code.empty()) << country;
    }
    EXPECT_EQ(classes[1], 187);
    EXPECT_EQ(classes[2], 54);
    EXPECT_EQ(classes[4], 6);
}

// Every current ISO 3166-1 code as the iso-codes package lists it; the two
// rows beside the standard are 530 "an" and 736 "sd".
TEST(CountryTables, IsoCodesBesideIsoCodesPackage) {
    const char* path = "/usr/share/iso-codes/json/iso_3166-1.json";
    std::ifstream file(path);
    if (!file) GTEST_SKIP() << path << " is missing: install the Debian package iso-codes";
    std::stringstream text;
    text << file.rdbuf();
    const std::string json = text.str();
    const std::regex entry(R"x(\{[^{}]*\})x");
    const std::regex alpha2(R"x("alpha_2":\s*"([A-Z]{2})")x");
    const std::regex numeric(R"x("numeric":\s*"([0-9]{3})")x");
    std::map<int32_t, std::string> reference;
    for (auto it = std::sregex_iterator(json.begin(), json.end(), entry); it != std::sregex_iterator(); ++it) {
        const std::string object = it->str();
        std::smatch a, n;
        if (!std::regex_search(object, a, alpha2) || !std::regex_search(object, n, numeric)) continue;
        std::string code = a[1];
        for (char& c : code) c = static_cast<char>(c - 'A' + 'a');
        reference[std::stoi(n[1])] = code;
    }
    ASSERT_EQ(reference.size(), 249u);
    reference[530] = "an";
    reference[736] = "sd";
    for (int32_t country = -100; country <= 1100; ++country) {
        const auto it = reference.find(country);
        EXPECT_EQ(GetCountryIsoCode(country), it == reference.end() ? "??" : it->second) << country;
    }
}

// The calling codes beside libphonenumber. A calling code of four digits
// beginning with 1 is a North American area code, which libphonenumber gives
// as "1". The table keeps the service's own values where they differ.
TEST(CountryTables, CallingCodesBesidePhonenumbers) {
    const std::map<int32_t, std::string> deviations = {
        {10, "672"},   // Antarctica: none in libphonenumber
        {74, "47"},    // Bouvet Island: none
        {175, "269"},  // Mayotte: 262 today
        {239, "995"},  // South Georgia: none
        {260, "689"},  // French Southern Territories: none
        {334, "672"},  // Heard and McDonald Islands: none
        {516, "261"},  // Namibia: 264 today
        {530, "599"},  // Netherlands Antilles: dissolved
        {581, "1"},    // US Minor Outlying Islands: none
        {612, "64"},   // Pitcairn: none
        {652, "358"},  // Saint Barthélemy: 590 today
        {663, "1"},    // Saint Martin: 590 today
        {728, "249"},  // South Sudan: 211 today
    };
    std::string program =
        "import phonenumbers\n"
        "for line in open(0):\n"
        "    r = line.strip().upper()\n"
        "    print(r, phonenumbers.country_code_for_region(r))\n";
    std::string input;
    std::vector<int32_t> countries;
    for (int32_t country = 0; country <= 999; ++country) {
        std::string international, trunk, code;
        if (GetCountryDialingPlan(country, international, trunk, code) == dpcUnknown) continue;
        countries.push_back(country);
        input += GetCountryIsoCode(country) + "\n";
    }
    std::vector<std::string> lines;
    TALMO_RUN_PHONENUMBERS(program, input, lines);
    ASSERT_EQ(lines.size(), countries.size());
    for (size_t i = 0; i < countries.size(); ++i) {
        const int32_t country = countries[i];
        std::string international, trunk, code;
        GetCountryDialingPlan(country, international, trunk, code);
        std::string reference = lines[i].substr(lines[i].find(' ') + 1);
        if (code.size() == 4 && code[0] == '1' && reference == "1") reference = code;
        const auto deviation = deviations.find(country);
        if (deviation != deviations.end()) {
            EXPECT_NE(reference, code) << country << " now agrees with libphonenumber";
            EXPECT_EQ(code, deviation->second) << country;
        } else {
            EXPECT_EQ(code, reference) << country << " " << lines[i];
        }
    }
}

// The trunk and international prefixes beside libphonenumber's metadata
// (the international prefix must be one its pattern accepts). The table keeps
// the service's own plans where they differ; regions libphonenumber has no
// metadata for are not compared.
TEST(CountryTables, DialingPrefixesBesidePhonenumbers) {
    const std::set<int32_t> trunkDeviations = {
        12,  20,  24,  31,  51,  84,  96,  104, 152, 158, 175, 180, 184, 254, 268, 288, 312, 324, 328, 332,
        340, 352, 384, 414, 426, 428, 430, 438, 446, 454, 462, 466, 470, 478, 480, 504, 508, 512, 520, 540,
        558, 562, 583, 591, 598, 616, 634, 674, 678, 686, 690, 706, 732, 762, 784, 788, 804, 882};
    const std::set<int32_t> internationalDeviations = {36,  76,  116, 148, 158, 162, 166, 170, 254, 268, 328, 360, 392,
                                                       410, 496, 548, 566, 583, 598, 702, 764, 800, 804, 834, 876};
    const std::string program =
        "import re, phonenumbers\n"
        "for line in open(0):\n"
        "    region, prefix = line.split()\n"
        "    m = phonenumbers.PhoneMetadata.metadata_for_region(region.upper())\n"
        "    if m is None:\n"
        "        print('-')\n"
        "    else:\n"
        "        accepted = re.fullmatch(m.international_prefix or '', prefix) is not None\n"
        "        print('1' if accepted else '0', m.national_prefix or '')\n";
    std::string input;
    std::vector<int32_t> countries;
    for (int32_t country = 0; country <= 999; ++country) {
        std::string international, trunk, code;
        if (GetCountryDialingPlan(country, international, trunk, code) == dpcUnknown) continue;
        countries.push_back(country);
        input += GetCountryIsoCode(country) + " " + international + "\n";
    }
    std::vector<std::string> lines;
    TALMO_RUN_PHONENUMBERS(program, input, lines);
    ASSERT_EQ(lines.size(), countries.size());
    size_t compared = 0;
    for (size_t i = 0; i < countries.size(); ++i) {
        if (lines[i] == "-") continue;
        ++compared;
        const int32_t country = countries[i];
        std::string international, trunk, code;
        GetCountryDialingPlan(country, international, trunk, code);
        const bool internationalAgrees = lines[i][0] == '1';
        const std::string referenceTrunk = lines[i].size() > 2 ? lines[i].substr(2) : "";
        EXPECT_EQ(internationalAgrees, internationalDeviations.count(country) == 0)
            << country << " " << international << " (" << lines[i] << ")";
        EXPECT_EQ(trunk == referenceTrunk, trunkDeviations.count(country) == 0)
            << country << " \"" << trunk << "\" beside \"" << referenceTrunk << "\"";
    }
    EXPECT_GT(compared, 230u);
}

}  // namespace
