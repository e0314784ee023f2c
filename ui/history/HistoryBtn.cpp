#include "ui/history/HistoryBtn.h"

#include "platform/win/WindowDisplay.h"
#include "platform/win/controls/PlainLook.h"
#include "ui/controls/WindowClass.h"

namespace ui::history {

using namespace platform::win;
namespace gdi = platform::gdi;
namespace look = platform::win::look;

CHistoryBtn::CHistoryBtn() : CPaintBackground(this) { ui::controls::EnsureControlClass(kClassName); }

CHistoryBtn::~CHistoryBtn() {
    if (m_list && m_list->GetSafeHwnd() != nullptr) m_list->DestroyWindow();
}

bool CHistoryBtn::Create(DWORD style, const RECT& rect, HWND parent, int id) {
    m_created = true;
    if (!ui::controls::CreateClassWindow(this, kClassName, 0, style, rect, parent)) return false;
    SetDlgCtrlID(m_hWnd, id);
    InitList();
    return true;
}

void CHistoryBtn::InitList() {
    if (m_list) return;
    m_list = std::make_unique<ui::controls::CComboList>();
    m_list->m_owner = m_hWnd;
    m_list->CreateControlWindow(WS_POPUP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY | LBS_HASSTRINGS, 0, RECT{0, 0, 0, 0},
                                m_hWnd, 0, {});
}

void CHistoryBtn::SetLines(const std::vector<std::string>& lines) {
    if (!m_list || m_list->GetSafeHwnd() == nullptr) return;
    SendMessage(m_list->GetSafeHwnd(), LB_RESETCONTENT, 0, 0);
    for (const std::string& line : lines)
        SendMessage(m_list->GetSafeHwnd(), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
}

void CHistoryBtn::OnPaint() {
    PAINTSTRUCT ps;
    gdi::CDC* dc = BeginPaint(m_hWnd, &ps);
    if (dc == nullptr) return;
    RECT client;
    GetClientRect(m_hWnd, &client);
    dc->FillSolidRect(client, kButtonFaceColour);
    PaintChain(dc);
    if (m_hot) dc->FillSolidRect(client, look::kStripe);  // the highlight behind the arrow
    const RECT strip{client.right - 9 - 4, client.top, client.right, client.bottom};
    look::Chevron(*dc, strip, look::Direction::Down, look::kSecondaryText);
    EndPaint(m_hWnd, &ps);
}

void CHistoryBtn::OnMouseMove(POINT point) {
    RECT client;
    GetClientRect(m_hWnd, &client);
    const bool inside =
        point.x >= client.left && point.x < client.right && point.y >= client.top && point.y < client.bottom;
    if (!m_hot && inside) {
        m_hot = true;
        TRACKMOUSEEVENT track{};
        track.dwFlags = TME_LEAVE;
        track.hwndTrack = m_hWnd;
        TrackMouseEvent(&track);
        InvalidateRect(m_hWnd, nullptr, 0);
    } else if (m_hot && !inside) {
        m_hot = false;
        InvalidateRect(m_hWnd, nullptr, 0);
    }
}

void CHistoryBtn::OnLButtonUp() {
    if (!m_pressed) return;
    m_pressed = false;
    ReleaseCapture();
    InvalidateRect(m_hWnd, nullptr, 0);
    if (m_hot) OpenList();
}

void CHistoryBtn::OpenList() {
    if (!m_list || m_list->GetSafeHwnd() == nullptr) return;
    RECT r;
    GetWindowRect(m_hWnd, &r);
    const int height = r.bottom - r.top;
    // From 125 pixels left of the button to its right edge, from its bottom
    // down by its height and 150 pixels more.
    const RECT place{r.left - 125, r.top + height, r.right, r.bottom + height + 150};
    MoveWindow(m_list->GetSafeHwnd(), place.left, place.top, place.right - place.left, place.bottom - place.top, 1);
    if (GetFocus() == m_list->GetSafeHwnd()) SetFocus(m_hWnd);
    ShowWindow(m_list->GetSafeHwnd(), SW_SHOW);
    SetFocus(m_list->GetSafeHwnd());
}

LRESULT CHistoryBtn::OnLineChosen() {
    if (!m_list) return 0;
    const LRESULT selected = SendMessage(m_list->GetSafeHwnd(), LB_GETCURSEL, 0, 0);
    if (selected < 0) return 0;
    m_chosen = GetListBoxText(m_list->GetSafeHwnd(), static_cast<int>(selected));
    if (HWND parent = GetParent(m_hWnd))
        SendMessage(parent, WM_COMMAND, MakeWParam(static_cast<unsigned>(GetDlgCtrlID(m_hWnd)), kChosenNotification),
                    reinterpret_cast<LPARAM>(m_hWnd));
    return 0;
}

LRESULT CHistoryBtn::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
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
            m_hot = false;
            InvalidateRect(m_hWnd, nullptr, 0);
            return 0;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:  // a quick second click opens the list again
            if (!m_pressed) {
                m_pressed = true;
                SetCapture(m_hWnd);
                InvalidateRect(m_hWnd, nullptr, 0);
            }
            break;
        case WM_LBUTTONUP:
            OnLButtonUp();
            break;
        case WM_MOVE:
            CWindow::WindowProc(message, wParam, lParam);
            InvalidateRect(m_hWnd, nullptr, 0);
            return 0;
        case WM_APP:
            return OnLineChosen();
        case WM_DESTROY:
            if (m_list && m_list->GetSafeHwnd() != nullptr) m_list->DestroyWindow();
            break;
        default:
            break;
    }
    return CWindow::WindowProc(message, wParam, lParam);
}

}  // namespace ui::history
