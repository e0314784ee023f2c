#pragma once
// Showing text that comes from outside (peers, files, users) on a terminal
// or in one line of a log.
#include <string>
#include <string_view>

namespace platform::text {

// The text with everything that could move the cursor, end the line or
// confuse the terminal written out: "\n", "\r", "\t", "\\" for the
// backslash, "\xHH" for every other control character (C0, DEL, and the C1
// characters U+0080..U+009F byte by byte) and for every byte that is not
// part of well-formed UTF-8. Printable characters, ASCII or not, stay.
std::string EscapeForDisplay(std::string_view text);

}  // namespace platform::text
