#pragma once
// Helpers over the desktop's settings and menus: the locale's list
// separator, the keyboard's repeat delay, and removing and copying menu
// items by their text or command.
#include <string>

#include "platform/win/dialogs/Menu.h"

namespace ui::shell {

// The user locale's list separator: ";" where the decimal separator is a
// comma, "," otherwise (and when the locale can't be read).
std::string GetListSeparator();
// 250 ms + 250 ms for each step of the keyboard's delay setting (0 to 3).
int GetKeyboardRepeatDelayMs();
// Removes the items whose text is `text`. The position goes on after a
// removal too, so of two equal neighbours one call removes only the first.
// The result of the last removal; 0 when none was removed.
platform::win::BOOL RemoveMenuItemsByText(platform::win::HMENU menu, const std::string& text);
// When `source` has an item with the command, appends one with its text and
// command to `destination`.
void CopyMenuItem(platform::win::HMENU destination, platform::win::HMENU source, platform::win::UINT command);

}  // namespace ui::shell
