// Fuzzes the number functions with what a user may type or an imported file
// may hold: any bytes must be handled without harm, a failed normalisation
// must leave the number as given, a successful one must give international
// digits (separators only when asked for, never a "+"), and a valid number
// must normalise and match itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "countries/CountryFromNumber.h"
#include "countries/PhoneNumbers.h"

namespace {

// Countries of every plan class and prefix form.
constexpr int32_t kCountries[] = {0, 528, 840, 724, 380, 208, 831, 348, 882, 184, 276, 12, 404, 132, 148, -10};

void Check(bool condition) {
    if (!condition) std::abort();
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

void CheckNormalized(const std::string& given, int32_t country, bool keepSeparators) {
    std::string number = given;
    int32_t detected = 7;
    if (!NormalizePhoneNumber(number, country, keepSeparators, &detected)) {
        Check(number == given);
        Check(detected == 7);
        return;
    }
    for (char c : number) Check(IsDigit(c) || (keepSeparators && IsPhoneNumberSeparator(c)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const int32_t country = kCountries[data[0] % (sizeof kCountries / sizeof kCountries[0])];
    const std::string number(reinterpret_cast<const char*>(data + 1), size - 1);
    CheckNormalized(number, country, false);
    CheckNormalized(number, country, true);
    if (IsValidPhoneNumber(number, country, false)) {
        std::string normalized = number;
        Check(NormalizePhoneNumber(normalized, country, true));
        Check(ComparePhoneNumbers(number, number, country, true, true));
    }
    std::string digits, separators;
    CleanPhoneNumber(number, &digits, &separators, (data[0] & 0x80) != 0);
    for (char c : digits) Check(IsDigit(c) || c == '+');
    int32_t found = 0;
    DetectCountryFromNumber(digits, &found);
    GetCountryFromInternationalNumber(digits, &found);
    return 0;
}
