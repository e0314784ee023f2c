#pragma once
// Where the program's notification-area icon is on the screen, for pointing
// balloon tips at it: the icon's own rectangle when the notification area
// shows it, else the whole area's, else nothing.
#include <cstdint>

#include "platform/win/WindowDisplay.h"

namespace ui::shell {

// The notification area's rectangle; without one the bottom-right corner of
// the screen (width - 40, height - 20, width, height).
void GetTrayAreaRect(platform::win::RECT& rect);

class CTrayIconPosition {
public:
    CTrayIconPosition() = default;
    virtual ~CTrayIconPosition() = default;

    void Initialize(platform::win::HWND ownerWindow, int32_t iconId);
    // -1 before Initialize (no owner, or id -1); else FindIconRect's result,
    // with the point at the rectangle's left + 4, top + 6 when it is 1.
    int GetTrayIconPosition(platform::win::POINT& point);
    // 1 with the rectangle: the first icon of the owner (the id is not
    // compared), or the whole notification area when the owner has none
    // there or its icon is hidden; 0 without a notification area.
    int FindIconRect(platform::win::HWND ownerWindow, int32_t iconId, platform::win::RECT& rect);

private:
    int32_t m_iconId = -1;
    platform::win::HWND m_ownerWindow = nullptr;
};

}  // namespace ui::shell
