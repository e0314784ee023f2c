#pragma once
// The country of a number in international form (calling code first, digits
// only, no "+" and no international access prefix). Two tables: the one of
// the number entry's flag, which splits the shared calling codes by their
// next digits, and the one of the number functions. Both are compiled in and
// may be used from any thread.
#include <cstdint>
#include <string>
#include <type_traits>

// The country whose prefix the number begins with (the prefixes are a
// prefix-free set, so at most one matches). On a match writes the country to
// `*country` (-1 for the calling codes 355 and 93, which name no country
// here) and returns true; otherwise returns false and leaves `*country` as it
// was. A number shorter than a prefix never matches it.
bool DetectCountryFromNumber(std::string number, int32_t* country);

// The country of the longest prefix the number begins with; false for an
// empty number or when nothing matches, `*country` then keeps its value.
bool GetCountryFromInternationalNumber(std::string number, int32_t* country);

// The same for an enumeration of countries held in 32 bits
// (CVoipCommonTypes::ECountry).
template <typename E>
requires(std::is_enum_v<E> && sizeof(E) == sizeof(int32_t)) bool DetectCountryFromNumber(std::string number,
                                                                                         E* country) {
    int32_t value = static_cast<int32_t>(*country);
    if (!DetectCountryFromNumber(std::move(number), &value)) return false;
    *country = static_cast<E>(value);
    return true;
}
template <typename E>
requires(std::is_enum_v<E> && sizeof(E) == sizeof(int32_t)) bool GetCountryFromInternationalNumber(std::string number,
                                                                                                   E* country) {
    int32_t value = static_cast<int32_t>(*country);
    if (!GetCountryFromInternationalNumber(std::move(number), &value)) return false;
    *country = static_cast<E>(value);
    return true;
}
