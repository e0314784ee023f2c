#pragma once
// The text without the blanks at either end.
#include <string>
#include <string_view>

namespace platform::text {

// Spaces, tabs and line ends.
inline constexpr std::string_view kBlanks = " \t\r\n";

std::string Trimmed(std::string_view text, std::string_view blanks = kBlanks);

}  // namespace platform::text
