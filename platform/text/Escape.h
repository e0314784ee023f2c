#pragma once
// Text that came from outside (a DNS server, a file, another program) made
// safe to print on a terminal or write into a line of a log: nothing in it can
// move the cursor, retitle or clear the terminal, or start another line.
#include <string>
#include <string_view>

namespace platform::text {

// Valid UTF-8 printable characters stay as they are. Backslash becomes "\\",
// tab, line feed and carriage return "\t", "\n", "\r"; the other control
// characters (C0, DEL) and bytes that are no valid UTF-8 become "\xNN"; the
// C1 controls (U+0080 to U+009F) and the characters that reorder text on
// screen (U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069) become
// "\u{NNNN}".
std::string EscapeForDisplay(std::string_view text);

}  // namespace platform::text
