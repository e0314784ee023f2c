/*
 * Builds the rows of a country chooser, sorts and searches them, decides which are painted, and
 * compares sets of countries. BuildCountryEntries delivers rows in ascending country order;
 * SortCountryEntriesByName then reorders the whole vector, the optional first row included. An
 * index from FindCountryEntry therefore holds only until the next sort.
 */
#include "countries/CountryList.h"

#include <algorithm>

#include "countries/CountryTables.h"
#include "platform/text/Case.h"

void CCountryList::Assign(const CCountryList& other) {
    if (&other == this) return;
    m_countries = other.m_countries;
}

bool CCountryList::IsEqual(const CCountryList& other) const {
    // The count and both searches work together: {1, 1} against {1, 2} passes the first loop and
    // fails in the second, while {1, 1, 2} and {1, 2, 2} count as equal.
    if (GetCount() != other.GetCount()) return false;
    const auto holds = [](const std::vector<int32_t>& list, int32_t value) {
        return std::find(list.begin(), list.end(), value) != list.end();
    };
    for (int32_t value : m_countries)
        if (!holds(other.m_countries, value)) return false;
    for (int32_t value : other.m_countries)
        if (!holds(m_countries, value)) return false;
    return true;
}

namespace {

bool IsFlagCode(const std::string& iso) {
    return iso.size() == 2 && iso[0] >= 'a' && iso[0] <= 'z' && iso[1] >= 'a' && iso[1] <= 'z';
}

}  // namespace

std::vector<CCountryEntry> BuildCountryEntries(const CountryNameLookup& nameOf, const std::string* firstItemText,
                                               bool withCallingCodeOnly) {
    std::vector<CCountryEntry> entries;
    if (firstItemText != nullptr) {
        CCountryEntry first;
        first.name = *firstItemText;
        first.isoCode = "??";
        first.hasItem = true;
        entries.push_back(std::move(first));
    }
    for (int32_t country = 0; country <= 999; ++country) {
        // Calling an empty std::function would throw, so a missing lookup is treated as no names
        // at all.
        const char* name = nameOf ? nameOf(country) : nullptr;
        if (name == nullptr) continue;
        CCountryEntry entry;
        std::string international, trunk;
        GetCountryDialingPlan(country, international, trunk, entry.callingCode);
        if (withCallingCodeOnly && entry.callingCode.empty()) continue;
        entry.name = name;
        entry.country = country;
        entry.isoCode = GetCountryIsoCode(country);
        // A row without a flag code stays in the list, but FindCountryEntry passes over it.
        entry.hasItem = IsFlagCode(entry.isoCode);
        entries.push_back(std::move(entry));
    }
    return entries;
}

void SortCountryEntriesByName(std::vector<CCountryEntry>& entries) {
    // Being stable, the sort leaves names that differ only in case in their previous order.
    std::stable_sort(entries.begin(), entries.end(), [](const CCountryEntry& a, const CCountryEntry& b) {
        return platform::text::CompareNoCase(a.name, b.name) < 0;
    });
}

int FindCountryEntry(const std::vector<CCountryEntry>& entries, int32_t country) {
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].hasItem && entries[i].country == country) return static_cast<int>(i);
    return -1;
}

bool IsCountryItemVisible(int itemId, int top, int clientHeight, int itemHeight) {
    // As unsigned, item -1 becomes the largest value and passes the first test, which is why the
    // small-height case checks the sign itself.
    const unsigned item = static_cast<unsigned>(itemId);
    const unsigned first = static_cast<unsigned>(top);
    if (item < first) return false;
    // One row per pixel (or less) has no meaningful bound: paint the item
    // rather than divide by zero.
    if (itemHeight <= 1) return itemId >= 0;
    // With top 10, client height 100 and item height 21 this gives 10 + 100 / 20 + 1 = 16.
    const unsigned last = first + static_cast<unsigned>(std::max(clientHeight, 0) / (itemHeight - 1)) + 1;
    return item <= last;
}
