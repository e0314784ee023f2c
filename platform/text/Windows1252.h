#pragma once
// Text in the Windows-1252 code page (files written by older versions of
// the program) turned into UTF-8.
#include <string>
#include <string_view>

namespace platform::text {

// Every byte becomes its Windows-1252 character in UTF-8; the five bytes
// that code page leaves unassigned (0x81, 0x8D, 0x8F, 0x90, 0x9D) become
// the control characters of the same value.
std::string Windows1252ToUtf8(std::string_view text);

}  // namespace platform::text
