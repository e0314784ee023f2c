#include "ui/shell/SystemHelpers.h"

#include "platform/win/WindowDisplay.h"
#include "ui/shell/Helpers.h"

namespace ui::shell {

namespace win = platform::win;

std::string GetListSeparator() { return GetDecimalSeparator() == "," ? ";" : ","; }

int GetKeyboardRepeatDelayMs() { return 250 + 250 * win::GetKeyboardDelaySetting(); }

win::BOOL RemoveMenuItemsByText(win::HMENU menu, const std::string& text) {
    win::BOOL result = 0;
    for (int position = 0; position < win::GetMenuItemCount(menu); ++position) {
        std::string item;
        win::GetMenuString(menu, static_cast<win::UINT>(position), &item, win::MF_BYPOSITION);
        if (item == text) result = win::RemoveMenu(menu, static_cast<win::UINT>(position), win::MF_BYPOSITION);
    }
    return result;
}

void CopyMenuItem(win::HMENU destination, win::HMENU source, win::UINT command) {
    if (win::GetMenuState(source, command, win::MF_BYCOMMAND) == static_cast<win::UINT>(-1)) return;
    std::string text;
    win::GetMenuString(source, command, &text, win::MF_BYCOMMAND);
    win::AppendMenu(destination, win::MF_STRING, command, text);
}

}  // namespace ui::shell
