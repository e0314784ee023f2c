#pragma once
// The flag sheet: one PNG picture of 432 x 297 pixels (8-bit RGBA) cut into
// cells of 16 x 11 from its top left corner. The flag of a country whose ISO
// code (GetCountryIsoCode) is "xy" is the cell in column x - 'a' and row
// y - 'a'; the cell of "zz" is the unknown flag. Drawn at build time and
// compiled in; the build also leaves it as generated/countries/Flags.png.
#include <cstdint>
#include <string>

namespace countries {

inline constexpr int kFlagSheetWidth = 432;
inline constexpr int kFlagSheetHeight = 297;
inline constexpr int kFlagCellWidth = 16;
inline constexpr int kFlagCellHeight = 11;

// The PNG file's bytes; their number in `*size` when `size` is given.
const void* FlagSheetPng(uint32_t* size);

struct FlagCell {
    int column = 25;
    int row = 25;
};

// The cell of an ISO code; "zz" (the unknown flag) for anything that is not
// two lower-case letters ("??" among them).
FlagCell GetFlagCell(const std::string& isoCode);

}  // namespace countries
