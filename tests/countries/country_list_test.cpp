// The windowless side of the country lists: a server setting's list of
// countries, the entries of the country choosers, and which drop-down items
// are painted.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "countries/CountryList.h"
#include "countries/CountryTables.h"

namespace {

// Checks, without a window, how country lists compare and copy, how chooser entries are built,
// sorted and found, and which drop-down rows count as visible. The list tests build their operands
// with ListOf, which appends the values in the given order and keeps duplicates. The entry tests
// hand NameOf to BuildCountryEntries and then look rows up by country number, where -1 means not
// found. The tests share no state apart from the name cache inside NameOf.
CCountryList ListOf(std::initializer_list<int32_t> values) {
    CCountryList list;
    for (int32_t value : values) list.AddTail(value);
    return list;
}

TEST(CCountryList, IsEqual) {
    struct Case {
        std::initializer_list<int32_t> a;
        std::initializer_list<int32_t> b;
        bool equal;
    };
    // Lists compare as sets: order and repeats do not count, so {528, 528, 56} equals {528, 56,
    // 56}. Case must stay an aggregate, because the arrays behind its initializer_list members
    // then live as long as cases.
    const Case cases[] = {
        {{528, 56}, {56, 528}, true},  {{528, 528, 56}, {528, 56, 56}, true}, {{528}, {528, 56}, false}, {{}, {}, true},
        {{528, 56}, {528, 40}, false}, {{528, 528}, {528, 56}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ListOf(c.a).IsEqual(ListOf(c.b)), c.equal);
        // The swapped call catches a one-way test: both values of {528, 528} occur in {528, 56},
        // yet 56 is missing the other way.
        EXPECT_EQ(ListOf(c.b).IsEqual(ListOf(c.a)), c.equal);
    }
}

TEST(CCountryList, Assign) {
    CCountryList list = ListOf({1, 2});
    list.Assign(ListOf({528, 56, 528}));
    EXPECT_EQ(std::vector<int32_t>(list.begin(), list.end()), (std::vector<int32_t>{528, 56, 528}));
    // Self-assignment must keep the three values; emptying the target before copying would lose
    // them.
    list.Assign(list);
    EXPECT_EQ(list.GetCount(), 3u);
    list.Assign(CCountryList());
    EXPECT_TRUE(list.IsEmpty());
}

// Stands in for the English names: every value with an ISO code has one.
const char* NameOf(int32_t country) {
    // The returned pointers must outlive the call, so the strings are static and the vector has
    // its full size from the start: growing it could move them.
    static std::vector<std::string> names(1000);
    if (country < 0 || country > 999 || GetCountryIsoCode(country) == "??") return nullptr;
    if (names[country].empty())
        names[country] = (country == 840 ? "united states " : "Country ") + std::to_string(country);
    return names[country].c_str();
}

TEST(BuildCountryEntries, ChoosersListCountriesWithACallingCode) {
    const std::vector<CCountryEntry> entries = BuildCountryEntries(NameOf, nullptr, true);
    EXPECT_EQ(entries.size(), 247u);
    // 251 countries have an ISO code; these four have no calling code, which leaves the 247 above.
    for (int32_t gone : {531, 534, 535, 736}) EXPECT_EQ(FindCountryEntry(entries, gone), -1) << gone;
    const int antilles = FindCountryEntry(entries, 530);
    ASSERT_GE(antilles, 0);
    EXPECT_EQ(entries[antilles].callingCode, "599");
    EXPECT_EQ(entries[antilles].isoCode, "an");
    const int us = FindCountryEntry(entries, 840);
    ASSERT_GE(us, 0);
    EXPECT_EQ(entries[us].callingCode, "1");
    EXPECT_EQ(entries[us].name, "united states 840");
    for (size_t i = 1; i < entries.size(); ++i) EXPECT_LT(entries[i - 1].country, entries[i].country);

    const std::string all = "<All countries>";
    const std::vector<CCountryEntry> withFirst = BuildCountryEntries(NameOf, &all, true);
    ASSERT_EQ(withFirst.size(), 248u);
    EXPECT_EQ(withFirst[0].name, all);
    EXPECT_EQ(withFirst[0].country, 0);
    EXPECT_TRUE(withFirst[0].callingCode.empty());
    EXPECT_EQ(FindCountryEntry(withFirst, 0), 0);

    // The prefix list keeps the countries without a plan, with their flags.
    const std::vector<CCountryEntry> prefixes = BuildCountryEntries(NameOf, nullptr, false);
    EXPECT_EQ(prefixes.size(), 251u);
    const int sudan = FindCountryEntry(prefixes, 736);
    ASSERT_GE(sudan, 0);
    EXPECT_TRUE(prefixes[sudan].callingCode.empty());
    EXPECT_TRUE(prefixes[sudan].hasItem);

    EXPECT_TRUE(BuildCountryEntries(nullptr, nullptr, true).empty());
}

TEST(BuildCountryEntries, SortedByNameWithoutRegardToCase) {
    std::vector<CCountryEntry> entries = BuildCountryEntries(NameOf, nullptr, true);
    SortCountryEntriesByName(entries);
    EXPECT_EQ(entries.back().country, 840);  // "united states" after every "Country"
    // Names compare as text, so 10 comes before 4, and before 100, whose name merely continues it.
    EXPECT_EQ(entries.front().name, "Country 10");
    EXPECT_EQ(FindCountryEntry(entries, 12345), -1);
}

TEST(IsCountryItemVisible, Range) {
    struct Case {
        int item, top, clientHeight, itemHeight;
        bool visible;
    };
    // The rows fit an inclusive last item of top + clientHeight / (itemHeight - 1) + 1. With top 5
    // that is 5 + 160 / 16 + 1 = 16, so 15 is painted, while 4 lies above top and is not.
    const Case cases[] = {
        {0, 0, 160, 17, true},
        {11, 0, 160, 17, true},
        {12, 0, 160, 17, false},  // 160 / 16 + 1 = 11
        {4, 5, 160, 17, false},
        {15, 5, 160, 17, true},
        {-1, 0, 160, 17, false},
        {-1, 5, 160, 17, false},
        {3, 0, 0, 17, false},
        {1, 0, 0, 17, true},
        // An item height of 1 (or less) paints the item instead of dividing by zero.
        {7, 0, 160, 1, true},
        {7, 8, 160, 1, false},
        {-1, 0, 160, 1, false},
        {2, 0, 160, 0, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsCountryItemVisible(c.item, c.top, c.clientHeight, c.itemHeight), c.visible)
            << c.item << " " << c.top << " " << c.clientHeight << " " << c.itemHeight;
}

}  // namespace
