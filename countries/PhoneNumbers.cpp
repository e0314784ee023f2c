/*
 * Turns typed telephone text into international digits and bases validation and comparison on the
 * result. NormalizePhoneNumber first cleans the text, then tries the "+" form, the country's own
 * calling code and finally its dialling plan. The plan helpers edit the number in place and may
 * leave it half changed when they fail, so they work on a copy that replaces the caller's text
 * only on success.
 */
#include "countries/PhoneNumbers.h"

#include <string_view>

#include "countries/CountryFromNumber.h"
#include "countries/CountryTables.h"
#include "platform/text/Case.h"

namespace {

bool IsWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

void Trim(std::string& text) {
    size_t end = text.size();
    while (end > 0 && IsWhiteSpace(text[end - 1])) --end;
    size_t begin = 0;
    while (begin < end && IsWhiteSpace(text[begin])) ++begin;
    text = text.substr(begin, end - begin);
}

// An empty prefix matches every text, which matters for plans whose trunk prefix is empty.
bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

void EraseLeading(std::string& text, char c) {
    size_t n = 0;
    while (n < text.size() && text[n] == c) ++n;
    text.erase(0, n);
}

// Walks the text from the front and deletes what may not stay.
void KeepOnly(std::string& text, bool keepPlus, bool keepSeparators) {
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        // Position 0 refers to the text as shortened so far: "x+49" becomes "+49" because the "x"
        // is gone when the "+" is reached. A second "+" is dropped, since the first has moved the
        // position on.
        const bool stays =
            IsDigit(c) || (c == '+' && i == 0 && keepPlus) || (keepSeparators && IsPhoneNumberSeparator(c));
        if (stays)
            ++i;
        else
            text.erase(i, 1);
    }
    // Deleting characters can expose white space at the ends, for example "5 x" leaves "5 ".
    Trim(text);
}

// Countries whose national numbers have no trunk prefix: a number that
// already begins with their calling code is international.
bool BeginsWithOwnCallingCode(const std::string& number, int32_t country) {
    struct Row {
        int32_t country;
        const char* code;
    };
    static constexpr Row kRows[] = {{180, "243"}, {196, "357"}, {203, "420"}, {233, "372"},
                                    {300, "30"},  {574, "672"}, {620, "351"}, {724, "34"}};
    for (const Row& row : kRows)
        if (row.country == country) return StartsWith(number, row.code);
    return false;
}

struct Plan {
    std::string international;
    std::string trunk;
    std::string callingCode;
    int planClass = dpcUnknown;
};

Plan PlanOf(int32_t country) {
    Plan plan;
    plan.planClass = GetCountryDialingPlan(country, plan.international, plan.trunk, plan.callingCode);
    return plan;
}

bool HasAreaCode(const std::string* areaCode) { return areaCode != nullptr && !areaCode->empty(); }

// A number after the international access prefix needs more than the
// calling code.
bool StripInternationalPrefix(std::string& number, const Plan& plan) {
    // The caller has already matched the prefix. Only the length is compared with the calling
    // code, not the digits, because the number may belong to another country: with prefix "00" and
    // code "49", "0049" fails and "00491" passes as "491".
    number.erase(0, plan.international.size());
    return number.size() >= plan.callingCode.size() + 1;
}

// A national number without the trunk prefix: the area code in front, or the
// leading-zero rule.
bool NormalizeWithoutTrunkPrefix(std::string& number, const Plan& plan, const std::string* areaCode) {
    if (!HasAreaCode(areaCode)) return ConvertLeadingZeros(number, &plan.callingCode);
    if (number.empty()) return false;
    number.insert(0, *areaCode);
    // The area code may itself carry the trunk prefix. With area code "030", trunk "0" and calling
    // code "49", "123456" becomes "030123456", then "30123456", then "4930123456".
    if (StartsWith(number, plan.trunk)) number.erase(0, plan.trunk.size());
    number.insert(0, plan.callingCode);
    return true;
}

bool NormalizeTrunkPrefixPlan(std::string& number, int32_t country, const Plan& plan, const std::string* areaCode) {
    // This must come before the trunk test: "0044..." also begins with a trunk prefix "0" and
    // would otherwise be taken for a national number.
    if (StartsWith(number, plan.international)) return StripInternationalPrefix(number, plan);
    std::string trunk = plan.trunk;
    // Italy's numbers keep their leading zero after the calling code.
    if (country != 380 && trunk.empty() && number.size() >= 2 && number[0] == '0' && number[1] != '0') trunk = "0";
    // A trunk prefix that is still empty here matches too, so the calling code is put before the
    // unchanged number and the area code is not used.
    if (StartsWith(number, trunk)) {
        number.erase(0, trunk.size());
        // The trunk prefix alone is not a number.
        if (number.empty()) return false;
        number.insert(0, plan.callingCode);
        return true;
    }
    return NormalizeWithoutTrunkPrefix(number, plan, areaCode);
}

bool NormalizeByPlan(std::string& number, int32_t country, const std::string* areaCode) {
    const Plan plan = PlanOf(country);
    switch (plan.planClass) {
        case dpcTrunkPrefix:
            return NormalizeTrunkPrefixPlan(number, country, plan, areaCode);
        case dpcNoTrunkPrefix:
            if (StartsWith(number, plan.international)) return StripInternationalPrefix(number, plan);
            return NormalizeWithoutTrunkPrefix(number, plan, areaCode);
        case dpcUnknown:
            if (StartsWith(number, plan.international)) {
                number.erase(0, plan.international.size());
                return number.size() >= 2;
            }
            // Without a calling code a single leading zero cannot be resolved, so "0123" fails
            // while "123" passes as already international.
            return ConvertLeadingZeros(number, nullptr);
        default:
            // National numbers of a shared plan are refused; the "+" form and the own calling code
            // are tried before this function is reached.
            return false;
    }
}

// A number written with "+": "+00" and a calling code, or "+" and at least
// two more bytes. `handled` tells whether the text begins with "+" at all.
bool NormalizePlusForm(std::string& number, bool& handled) {
    // Reported separately from the result so that a malformed "+" number is rejected instead of
    // being retried as a national one.
    handled = !number.empty() && number[0] == '+';
    if (!handled) return false;
    if (StartsWith(number, "+0")) {
        // "+00491" becomes "491"; "+0491" fails for its single zero, "+00049" for its third. The
        // minimum of five bytes leaves at least two after the erase.
        if (number.size() < 5 || number[2] != '0' || number[3] == '0') return false;
        number.erase(0, 3);
        return true;
    }
    if (number.size() < 3) return false;
    number.erase(0, 1);
    return true;
}

}  // namespace

bool IsPhoneNumberSeparator(char byte) {
    // Where plain char is signed, byte 150 would be negative and never reach its case without the
    // cast.
    switch (static_cast<unsigned char>(byte)) {
        case 9:
        case 32:
        case '(':
        case ')':
        case '-':
        case '.':
        case '/':
        case 150:
            return true;
        default:
            return false;
    }
}

void CleanPhoneNumber(std::string number, std::string* digitsOnly, std::string* withSeparators, bool keepPlus) {
    Trim(number);
    if (!keepPlus) {
        // Pluses go before zeros, so "+0049" is reduced to "49".
        EraseLeading(number, '+');
        EraseLeading(number, '0');
    }
    if (digitsOnly != nullptr) {
        *digitsOnly = number;
        KeepOnly(*digitsOnly, keepPlus, false);
    }
    if (withSeparators != nullptr) {
        *withSeparators = number;
        KeepOnly(*withSeparators, keepPlus, true);
    }
}

bool NormalizePhoneNumber(std::string& number, int32_t country, bool keepSeparators, int32_t* detectedCountry,
                          const std::string* areaCode) {
    std::string copy;
    // The "+" has to survive the cleaning, as NormalizePlusForm recognises the international form
    // by it.
    CleanPhoneNumber(number, keepSeparators ? nullptr : &copy, keepSeparators ? &copy : nullptr, true);
    bool handled = false;
    bool ok = NormalizePlusForm(copy, handled);
    if (!handled) ok = BeginsWithOwnCallingCode(copy, country) || NormalizeByPlan(copy, country, areaCode);
    if (!ok) return false;
    if (detectedCountry != nullptr) {
        std::string digits;
        // The country lookup expects bare digits, but the copy may still hold separators. A lookup
        // without a match leaves the caller's country untouched and does not make the
        // normalisation fail.
        CleanPhoneNumber(copy, &digits, nullptr, false);
        GetCountryFromInternationalNumber(digits, detectedCountry);
    }
    number = std::move(copy);
    return true;
}

bool IsValidPhoneNumberEx(std::string& number, int32_t country, bool keepSeparators, bool emptyIsValid) {
    Trim(number);
    if (number.empty()) return emptyIsValid;
    size_t digits = 0;
    size_t zeros = 0;
    for (size_t i = 0; i < number.size(); ++i) {
        const char c = number[i];
        if (IsDigit(c)) {
            ++digits;
            if (c == '0') ++zeros;
        } else if (!(c == '+' && i == 0) && !IsPhoneNumberSeparator(c)) {
            return false;
        }
    }
    // Rejects texts such as "000", where all three digits are zeros.
    if (digits < 2 || zeros == digits) return false;
    return NormalizePhoneNumber(number, country, keepSeparators, nullptr, nullptr);
}

bool IsValidPhoneNumber(std::string number, int32_t country, bool emptyIsValid) {
    return IsValidPhoneNumberEx(number, country, true, emptyIsValid);
}

bool ComparePhoneNumbers(std::string first, std::string second, int32_t country, bool emptyNeverMatches,
                         bool validateFirst) {
    // The flag is inverted because the validator asks whether an empty text is acceptable.
    if (validateFirst && (!IsValidPhoneNumber(first, country, !emptyNeverMatches) ||
                          !IsValidPhoneNumber(second, country, !emptyNeverMatches)))
        return false;
    // The results are ignored on purpose of the comparison: a text that cannot be normalised stays
    // as given and is compared in that form.
    NormalizePhoneNumber(first, country, false, nullptr, nullptr);
    NormalizePhoneNumber(second, country, false, nullptr, nullptr);
    if (emptyNeverMatches && first.empty() && second.empty()) return false;
    return platform::text::EqualsNoCase(first, second);
}

bool ConvertLeadingZeros(std::string& number, const std::string* callingCode) {
    if (number.size() < 2) return false;
    if (number[0] != '0') return true;
    // "004930" becomes "4930"; "001" fails because fewer than two bytes would remain.
    if (number[1] == '0') {
        if (number.size() < 4) return false;
        number.erase(0, 2);
        return true;
    }
    if (callingCode == nullptr || callingCode->empty()) return false;
    // With calling code "49", "0301234" becomes "49301234".
    number.replace(0, 1, *callingCode);
    return true;
}

void RemoveTrunkPrefixAfterCallingCode(std::string& number, int32_t country) {
    const Plan plan = PlanOf(country);
    if (plan.planClass != dpcTrunkPrefix || !StartsWith(number, plan.callingCode)) return;
    // With calling code "49" and trunk prefix "0", "490301234" becomes "49301234". One trunk
    // prefix at most is removed.
    std::string rest = number.substr(plan.callingCode.size());
    if (StartsWith(rest, plan.trunk)) rest.erase(0, plan.trunk.size());
    number = plan.callingCode + rest;
}
