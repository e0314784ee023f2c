/*
 * Moves or resizes a window with the mouse: Start() records the pointer and window rectangle and
 * takes the capture, then the owner passes its mouse messages on until the button is released or
 * the capture is lost. A non-null m_hwnd means a drag is running.
 */
#include "ui/controls/WindowDrag.h"

#include <algorithm>

namespace ui::controls {

using namespace platform::win;
namespace gdi = platform::gdi;

void CWindowDrag::Start(HWND hwnd, Mode mode, gdi::POINT client) {
    if (hwnd == nullptr) return;
    m_hwnd = hwnd;
    m_mode = mode;
    m_start = client;
    ClientToScreen(hwnd, &m_start);
    GetWindowRect(hwnd, &m_startRect);
    SetCapture(hwnd);
}

bool CWindowDrag::OnMouseMessage(UINT message, LPARAM lParam) {
    if (m_hwnd == nullptr) return false;
    if (message == WM_LBUTTONUP || message == WM_CAPTURECHANGED) {
        const HWND hwnd = m_hwnd;
        // Cleared before ReleaseCapture, which itself sends WM_CAPTURECHANGED; that nested message
        // then finds no drag and is ignored.
        m_hwnd = nullptr;
        if (message == WM_LBUTTONUP && GetCapture() == hwnd) ReleaseCapture();
        return true;
    }
    if (message != WM_MOUSEMOVE) return false;
    // Where the message says the pointer was, on the screen.
    gdi::POINT now{GetXLParam(lParam), GetYLParam(lParam)};
    ClientToScreen(m_hwnd, &now);
    // Measured from the start of the drag, so rounding or skipped moves never add up.
    const int dx = now.x - m_start.x, dy = now.y - m_start.y;
    gdi::RECT r = m_startRect;
    const HWND parent = GetParent(m_hwnd);
    // MoveWindow places a child in its parent's coordinates, while the saved rectangle is in
    // screen ones.
    if (parent != nullptr) MapWindowPoints(nullptr, parent, &r);
    const int width = r.right - r.left, height = r.bottom - r.top;
    if (m_mode == Mode::Move)
        MoveWindow(m_hwnd, r.left + dx, r.top + dy, width, height, 1);
    else
        MoveWindow(m_hwnd, r.left, r.top, std::max(kMinimumSize, width + dx), std::max(kMinimumSize, height + dy), 1);
    return true;
}

}  // namespace ui::controls
