#pragma once
// English names of the language codes (CVoipCommonTypes::ELanguage): ISO 639
// two-letter codes in lower case, packed as first letter * 256 + second
// letter. The names are fixed texts, not translated. A code is looked up as
// given: an upper-case or swapped pair has no name.
#include <cstddef>
#include <cstdint>

// Number of codes that have a name.
inline constexpr size_t kLanguageNameCount = 138;

// The name of `language`, or `defaultText` for a code without a name.
const char* GetLanguageName(int32_t language, const char* defaultText);

// True when `language` has a name.
bool IsValidLanguage(int32_t language);
