#include "ui/shell/TrayIconPosition.h"

namespace ui::shell {

namespace win = platform::win;

void GetTrayAreaRect(win::RECT& rect) {
    if (win::GetNotificationAreaRect(&rect)) return;
    win::MONITORINFO info;
    int width = 1024, height = 768;
    if (win::GetMonitorInfo(win::MonitorFromPoint(win::POINT{0, 0}, win::MONITOR_DEFAULTTOPRIMARY), &info)) {
        width = info.rcMonitor.right - info.rcMonitor.left;
        height = info.rcMonitor.bottom - info.rcMonitor.top;
    }
    rect = win::RECT{width - 40, height - 20, width, height};
}

void CTrayIconPosition::Initialize(win::HWND ownerWindow, int32_t iconId) {
    m_ownerWindow = ownerWindow;
    m_iconId = iconId;
}

int CTrayIconPosition::GetTrayIconPosition(win::POINT& point) {
    if (m_ownerWindow == nullptr || m_iconId == -1) return -1;
    win::RECT rect;
    const int result = FindIconRect(m_ownerWindow, m_iconId, rect);
    if (result == 1) point = win::POINT{rect.left + 4, rect.top + 6};
    return result;
}

int CTrayIconPosition::FindIconRect(win::HWND ownerWindow, int32_t /*iconId*/, win::RECT& rect) {
    win::RECT area;
    if (!win::GetNotificationAreaRect(&area)) return 0;
    win::RECT icon;
    win::BOOL hidden = 0;
    if (win::GetTrayIconRect(ownerWindow, &icon, &hidden) && !hidden) {
        rect = icon;
    } else {
        rect = area;
    }
    return 1;
}

}  // namespace ui::shell
