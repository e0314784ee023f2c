#pragma once
// The country tables: for a country (an ISO 3166-1 numeric code, the values
// of CVoipCommonTypes::ECountry) its two-letter ISO code and the dialling
// plan of its callers. Both tables are compiled in; the functions keep no
// state and may be called from any thread.
#include <cstdint>
#include <string>

// The lower-case ISO 3166-1 alpha-2 code of `country` ("de" for 276), or
// "??" for a value without one (0, the negative pseudo-codes, unknown codes).
// Two rows beside the standard: 530 gives "an", 736 gives "sd".
std::string GetCountryIsoCode(int32_t country);

// The classes of dialling plan.
enum EDialingPlanClass : int {
    dpcTrunkPrefix = 1,    // national numbers are recognised by their trunk prefix
    dpcNoTrunkPrefix = 2,  // the country's plan, but no trunk prefix is looked for
    dpcUnknown = 3,        // not in the table: "00", "0" and no calling code
    dpcShared = 4,         // a territory sharing another country's calling code: no national numbers
};

// The dialling plan of `country`: the international access prefix its
// callers dial ("00", "011", "810" ...), the national trunk prefix ("0", "1",
// may be empty) and the calling code without "+" ("49", "1", "1684"; empty
// for an unknown country). The three strings are emptied first. Returns the
// plan's class (EDialingPlanClass, 1 to 4).
int GetCountryDialingPlan(int32_t country, std::string& internationalPrefix, std::string& trunkPrefix,
                          std::string& callingCode);
