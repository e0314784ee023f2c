#pragma once
// Text that came from outside (a DNS server, a file, another program) made
// safe to print on a terminal or write into a line of a log: nothing in it can
// move the cursor, retitle or clear the terminal, or start another line.
#include <string>
#include <string_view>

namespace platform::text {

// Printable characters, ASCII or not, stay as they are. The backslash becomes
// "\\", tab, line feed and carriage return "\t", "\n", "\r"; every other
// control character (C0, DEL, the C1 characters U+0080 to U+009F), the
// characters that reorder text on screen (U+200E, U+200F, U+202A to U+202E,
// U+2066 to U+2069) and every byte that is not part of well-formed UTF-8 are
// written byte by byte as "\xHH".
std::string EscapeForDisplay(std::string_view text);

}  // namespace platform::text
