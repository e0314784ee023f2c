#include "ui/controls/DropButton.h"

#include "platform/win/WindowDisplay.h"

namespace ui::controls {

using namespace platform::win;
namespace gdi = platform::gdi;

void CDropButton::ShowList(HWND list, const RECT& place) {
    if (list == nullptr) return;
    MoveWindow(list, place.left, place.top, place.right - place.left, place.bottom - place.top, 1);
    // Shown before it takes the focus: the display gives the keyboard only
    // to a window that shows (and a list that kept the focus while hidden
    // takes it anew).
    if (GetFocus() == list) SetFocus(m_hWnd);
    ShowWindow(list, SW_SHOW);
    SetFocus(list);
}

void CDropButton::NotifyParent(UINT code) {
    if (HWND parent = GetParent(m_hWnd))
        SendMessage(parent, WM_COMMAND, MakeWParam(static_cast<unsigned>(GetDlgCtrlID(m_hWnd)), code),
                    reinterpret_cast<LPARAM>(m_hWnd));
}

void CDropButton::OnPaint() {
    PAINTSTRUCT ps;
    gdi::CDC* dc = BeginPaint(m_hWnd, &ps);
    if (dc == nullptr) return;
    RECT client;
    GetClientRect(m_hWnd, &client);
    dc->FillSolidRect(client, kButtonFaceColour);
    PaintChain(dc);
    PaintFace(*dc, client);
    EndPaint(m_hWnd, &ps);
}

void CDropButton::OnMouseMove(POINT point) {
    RECT client;
    GetClientRect(m_hWnd, &client);
    const bool inside =
        point.x >= client.left && point.x < client.right && point.y >= client.top && point.y < client.bottom;
    if (inside == m_hot) return;
    m_hot = inside;
    if (inside) {
        TRACKMOUSEEVENT track{};
        track.dwFlags = TME_LEAVE;
        track.hwndTrack = m_hWnd;
        TrackMouseEvent(&track);
    }
    InvalidateRect(m_hWnd, nullptr, 0);
}

void CDropButton::OnMouseLeave() {
    if (!m_hot) return;
    m_hot = false;
    InvalidateRect(m_hWnd, nullptr, 0);
}

void CDropButton::OnLButtonDown() {
    if (m_pressed) return;
    m_pressed = true;
    SetCapture(m_hWnd);
    InvalidateRect(m_hWnd, nullptr, 0);
}

void CDropButton::OnLButtonUp() {
    if (!m_pressed) return;
    m_pressed = false;
    ReleaseCapture();
    InvalidateRect(m_hWnd, nullptr, 0);
    if (m_hot && CanDrop()) Drop();
}

LRESULT CDropButton::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_PAINT:
            OnPaint();
            return 0;
        case WM_ERASEBKGND:
            return 1;
        case WM_MOUSEMOVE:
            OnMouseMove(POINT{GetXLParam(lParam), GetYLParam(lParam)});
            break;
        case WM_MOUSELEAVE:
            OnMouseLeave();
            return 0;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:  // a quick second click drops the list again
            OnLButtonDown();
            break;
        case WM_LBUTTONUP:
            OnLButtonUp();
            break;
        case WM_MOVE:
            CWindow::WindowProc(message, wParam, lParam);
            InvalidateRect(m_hWnd, nullptr, 0);
            return 0;
        case WM_APP:
            return OnChosen();
        default:
            break;
    }
    return CWindow::WindowProc(message, wParam, lParam);
}

}  // namespace ui::controls
