#pragma once
// The comparisons by which list rows are sorted on one column's text, and a
// sort of rows with them. Every comparison is a strict order: equal texts
// compare as 0 (rows keep their order then), never as "greater" both ways.
#include <cstdint>
#include <string>
#include <vector>

namespace contacts::import {

enum ESortType : int32_t {
    kSortNumber = 1,
    kSortText = 2,
    kSortDate = 3,
    kSortDecimal = 4,
    kSortWeekday = 5,
    kSortMonth = 6,
    kSortRange = 7,
    kSortEnds = 8,
    kSortTextThenImage = 9,
    kSortNumberThenImage = 10,
    kSortNumber64 = 11,
    kSortSavedData = 12,
};

struct TSortRecord {
    uintptr_t savedData = 0;
    std::string text;
    int32_t image = 0;
    int32_t row = 0;
};

// Negative when `a` comes first, positive when `b` does, 0 when they are equal.
int CompareSortRecords(const TSortRecord& a, const TSortRecord& b, int32_t type);

// Sorts stably by `type`, ascending or descending.
void SortRecords(std::vector<TSortRecord>& records, int32_t type, bool ascending);

}  // namespace contacts::import
