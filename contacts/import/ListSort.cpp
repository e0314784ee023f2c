#include "contacts/import/ListSort.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>

#include "platform/text/Case.h"

namespace contacts::import {

namespace {

constexpr std::array<const char*, 14> kWeekdays = {"sunday", "sun",       "monday",   "mon",      "tuesday",
                                                   "tue",    "wednesday", "wed",      "thursday", "thu",
                                                   "friday", "fri",       "saturday", "sat"};
constexpr std::array<const char*, 12> kMonths = {"january", "february", "march",     "april",   "may",      "june",
                                                 "july",    "august",   "september", "october", "november", "december"};

template <typename T>
int Sign(T value) {
    return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

int Place(const std::string& text, const char* const* names, size_t count) {
    const std::string lower = platform::text::FoldCase(text);
    for (size_t i = 0; i < count; ++i)
        if (lower == names[i]) return static_cast<int>(i) + 1;
    // The German spelling of October counts as October.
    if (names == kMonths.data() && lower == "oktober") return 10;
    return static_cast<int>(count);
}

long long LeadingNumber(const std::string& text) { return std::strtoll(text.c_str(), nullptr, 10); }

// Days since an epoch of "yyyy-mm-dd", "dd.mm.yyyy" or "mm/dd/yyyy"; false
// when the text is none of these.
bool ReadDate(const std::string& text, long long& days) {
    int y = 0, m = 0, d = 0;
    char tail = 0;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) == 3 ||
        std::sscanf(text.c_str(), "%2d.%2d.%4d%c", &d, &m, &y, &tail) == 3 ||
        std::sscanf(text.c_str(), "%2d/%2d/%4d%c", &m, &d, &y, &tail) == 3) {
        if (y < 1 || m < 1 || m > 12 || d < 1 || d > 31) return false;
        days = (static_cast<long long>(y) * 12 + (m - 1)) * 31 + (d - 1);
        return true;
    }
    return false;
}

int CompareRange(const std::string& a, const std::string& b) {
    const size_t da = a.find('-'), db = b.find('-');
    if (da == std::string::npos && db == std::string::npos) return Sign(a.compare(b));
    if (da == std::string::npos) return -1;
    if (db == std::string::npos) return 1;
    if (const int first = Sign(LeadingNumber(a.substr(0, da)) - LeadingNumber(b.substr(0, db))); first != 0)
        return first;
    return Sign(LeadingNumber(a.substr(da + 1)) - LeadingNumber(b.substr(db + 1)));
}

std::string Ends(const std::string& text) {
    const std::string last = text.size() >= 2 ? text.substr(text.size() - 2) : text;
    return last + text.substr(0, 2);
}

}  // namespace

int CompareSortRecords(const TSortRecord& a, const TSortRecord& b, int32_t type) {
    switch (type) {
        case kSortNumber:
            return Sign(LeadingNumber(a.text) - LeadingNumber(b.text));
        case kSortText:
            return Sign(a.text.compare(b.text));
        case kSortDate: {
            long long da = 0, db = 0;
            if (!ReadDate(a.text, da) || !ReadDate(b.text, db)) return 0;
            return Sign(da - db);
        }
        case kSortDecimal:
            return Sign(std::strtod(a.text.c_str(), nullptr) - std::strtod(b.text.c_str(), nullptr));
        case kSortWeekday:
            return Sign(Place(a.text, kWeekdays.data(), kWeekdays.size()) -
                        Place(b.text, kWeekdays.data(), kWeekdays.size()));
        case kSortMonth:
            return Sign(Place(a.text, kMonths.data(), kMonths.size()) - Place(b.text, kMonths.data(), kMonths.size()));
        case kSortRange:
            return CompareRange(a.text, b.text);
        case kSortEnds:
            return Sign(Ends(a.text).compare(Ends(b.text)));
        case kSortTextThenImage:
            if (const int text = Sign(a.text.compare(b.text)); text != 0) return text;
            return Sign(a.image - b.image);
        case kSortNumberThenImage:
            if (const int number = Sign(LeadingNumber(a.text) - LeadingNumber(b.text)); number != 0) return number;
            return Sign(a.image - b.image);
        case kSortNumber64:
            return Sign(LeadingNumber(a.text) - LeadingNumber(b.text));
        case kSortSavedData:
            return a.savedData < b.savedData ? -1 : (a.savedData > b.savedData ? 1 : 0);
        default:
            return 0;
    }
}

void SortRecords(std::vector<TSortRecord>& records, int32_t type, bool ascending) {
    std::stable_sort(records.begin(), records.end(), [&](const TSortRecord& a, const TSortRecord& b) {
        const int order = CompareSortRecords(a, b, type);
        return ascending ? order < 0 : order > 0;
    });
}

}  // namespace contacts::import
