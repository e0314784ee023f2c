#pragma once
// The one case-insensitive comparison of names (registry keys and values,
// configuration keys, start-up parameters, ...).
//
// Two characters are equal without regard to case when they have the same
// fold: the lower case of their upper case, each by the simple one-to-one
// mappings of the C.UTF-8 tables (ASCII letters even where those tables are
// missing). So "Ä" matches "ä", final "ς" matches "σ" and "Σ", the Kelvin
// sign matches "k", dotless "ı" matches "i"; "ß" matches only "ß" and "ẞ"
// (no mapping turns one character into two). Bytes that are no well-formed
// UTF-8 stay as they are and match only themselves.
#include <cstddef>
#include <string>
#include <string_view>

namespace platform::text {

// The fold of one character (see above).
char32_t FoldCharacter(char32_t cp);

// The simple upper case of one character (unchanged where it has none).
char32_t UpperCaseCharacter(char32_t cp);

// The text with every well-formed character folded; other bytes as they are.
// Equal folds mean equal without regard to case.
std::string FoldCase(std::string_view text);

bool EqualsNoCase(std::string_view a, std::string_view b);

// The text with every well-formed character in its simple upper case; other
// bytes as they are.
std::string UpperCase(std::string_view text);

// Negative, zero or positive as the fold of `a` orders before, equal to or
// after the fold of `b` (bytes compared as unsigned).
int CompareNoCase(std::string_view a, std::string_view b);

struct LessNoCase {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const { return CompareNoCase(a, b) < 0; }
};

}  // namespace platform::text
