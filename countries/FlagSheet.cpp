/*
 * Maps an ISO code to its flag cell: "de" gives column 3, row 4, anything malformed the default
 * cell.
 */
#include "countries/FlagSheet.h"

namespace countries {

FlagCell GetFlagCell(const std::string& isoCode) {
    FlagCell cell;
    const bool letters =
        isoCode.size() == 2 && isoCode[0] >= 'a' && isoCode[0] <= 'z' && isoCode[1] >= 'a' && isoCode[1] <= 'z';
    if (!letters) return cell;
    cell.column = isoCode[0] - 'a';
    cell.row = isoCode[1] - 'a';
    return cell;
}

}  // namespace countries
