#pragma once
// Lists of countries without a window: the set of countries a server
// setting names, and the entries that the country choosers show (built here,
// drawn by the controls).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// A list of countries in the order they were added.
class CCountryList {
public:
    void AddTail(int32_t country) { m_countries.push_back(country); }
    void RemoveAll() { m_countries.clear(); }
    size_t GetCount() const { return m_countries.size(); }
    bool IsEmpty() const { return m_countries.empty(); }
    auto begin() const { return m_countries.begin(); }
    auto end() const { return m_countries.end(); }

    // Removes every value, then appends those of `other` in its order.
    void Assign(const CCountryList& other);
    // True when both hold as many values and every value of each occurs in
    // the other; order and repetitions are not compared.
    bool IsEqual(const CCountryList& other) const;

private:
    std::vector<int32_t> m_countries;
};

// One entry of a country chooser.
struct CCountryEntry {
    std::string name;
    int32_t country = 0;
    std::string callingCode;  // digits, no "+"; empty for the text-only first entry
    std::string isoCode;      // two lower-case letters, or "??"
    bool hasItem = false;     // carries a flag and the country (else a text-only row)
};

// The English name of a country, or null for a value without one
// (CountryNames' GetCountryName with a null default).
using CountryNameLookup = std::function<const char*(int32_t country)>;

// The entries of a country list: the optional first entry (text only,
// country 0), then every value from 0 to 999 that has a name, in ascending
// order. `withCallingCodeOnly` leaves out the countries without a dialling
// plan (531, 534, 535, 736): 247 countries remain. An entry whose ISO code
// is not two lower-case letters stays a text-only row.
std::vector<CCountryEntry> BuildCountryEntries(const CountryNameLookup& nameOf, const std::string* firstItemText,
                                               bool withCallingCodeOnly);

// The order of a sorted list box: by name, without regard to letter case.
void SortCountryEntriesByName(std::vector<CCountryEntry>& entries);

// The index of the first entry of `country`, -1 when none has it.
int FindCountryEntry(const std::vector<CCountryEntry>& entries, int32_t country);

// Whether a drop-down item lies in the part of the list that can be seen:
// from the scroll position `top` to top + clientHeight / (itemHeight - 1) + 1
// (unsigned, so item -1 lies above every range). An item height of 1 or less
// leaves no such bound: the item is painted when it is not above the top.
bool IsCountryItemVisible(int itemId, int top, int clientHeight, int itemHeight);
