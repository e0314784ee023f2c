#pragma once
// English names of the country codes (CVoipCommonTypes::ECountry): the ISO
// 3166-1 numeric codes the service knows and its negative pseudo-codes. The
// names are fixed texts, not translated.
#include <cstddef>
#include <cstdint>

// Number of codes that have a name.
inline constexpr size_t kCountryNameCount = 256;

// The name of `country`, or `defaultText` for a code without a name.
const char* GetCountryName(int32_t country, const char* defaultText);
