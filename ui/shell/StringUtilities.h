#pragma once
// Small helpers on texts and lists of texts.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ui::shell {

// Splits every element at every occurrence of `separator`, in place; the
// pieces follow each other where the element was. Empty pieces are kept.
// An empty separator changes nothing.
void SplitStringArrayElements(std::vector<std::string>& array, std::string_view separator);
// Appends `text`, then splits the whole array.
void AddAndSplitStringArray(std::string_view text, std::string_view separator, std::vector<std::string>& array);
void JoinStringArray(const std::vector<std::string>& array, std::string_view separator, std::string& text);
// True when every character is '0' to '9' (also for the empty text).
bool IsAllDigits(std::string_view text);
// `length` letters from 'A' to 'Z' and 'a' to 'y', none of them in
// `excluded`, drawn from rand() (not seeded here).
std::string MakeRandomLetters(size_t length, std::string_view excluded);

}  // namespace ui::shell
