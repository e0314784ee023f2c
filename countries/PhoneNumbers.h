#pragma once
// Telephone numbers as users type, import and store them: cleaning,
// checking, bringing to international digits (calling code first, digits
// only, no "+" and no international access prefix) by the dialling plan of
// a country, and comparing. No state; callable from any thread.
//
// The functions look at single bytes: a digit is "0" to "9"; white space is
// space, tab, CR, LF, VT and FF.
#include <cstdint>
#include <string>

// Tab, space, "(", ")", "-", ".", "/" and the byte 150 (the en dash of the
// Windows-1252 code page); nothing else.
bool IsPhoneNumberSeparator(char byte);

// Trims `number`; without `keepPlus` removes every leading "+", then every
// leading "0". Fills the outputs that are given: `digitsOnly` keeps the
// digits (and a "+" at its front when `keepPlus`), `withSeparators` the
// separators too; both are trimmed.
void CleanPhoneNumber(std::string number, std::string* digitsOnly, std::string* withSeparators, bool keepPlus);

// Brings `number`, as a caller in `country` would dial it, to international
// digits (separators kept with `keepSeparators`). On success replaces
// `number` and, when `detectedCountry` is given, sets it to the country of
// the result where one is known. `areaCode` (may be null or empty) is put in
// front of a national number that has no trunk prefix. False leaves `number`
// as given.
bool NormalizePhoneNumber(std::string& number, int32_t country, bool keepSeparators, int32_t* detectedCountry = nullptr,
                          const std::string* areaCode = nullptr);

// Whether `number` is a usable number for `country`: only a leading "+",
// digits and separators, at least two digits, not all zeros, and it
// normalises. The text is trimmed in place and, when valid, left normalised.
// An empty text gives `emptyIsValid`.
bool IsValidPhoneNumberEx(std::string& number, int32_t country, bool keepSeparators, bool emptyIsValid);

// IsValidPhoneNumberEx on a copy (separators kept): the caller's text never
// changes.
bool IsValidPhoneNumber(std::string number, int32_t country, bool emptyIsValid);

// Whether the two texts denote the same number for a caller in `country`.
// With `validateFirst` both must be valid (empty ones too unless
// `emptyNeverMatches`); with `emptyNeverMatches` two empty numbers differ.
bool ComparePhoneNumbers(std::string first, std::string second, int32_t country, bool emptyNeverMatches,
                         bool validateFirst);

// The rule for a number that matches neither the international nor the
// trunk prefix: no leading "0" means already international; "00" is removed;
// a single "0" is replaced by `callingCode` (fails without one). False for
// fewer than two bytes; false leaves the number as given.
bool ConvertLeadingZeros(std::string& number, const std::string* callingCode);

// A number that a form joined from a calling code and a national number:
// for a country of plan class 1 whose calling code it begins with, the trunk
// prefix after the code is removed. Anything else stays as it is.
void RemoveTrunkPrefixAfterCallingCode(std::string& number, int32_t country);
