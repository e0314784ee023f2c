#include "ui/controls/LockableHeader.h"

#include <algorithm>

namespace ui::controls {

using namespace platform::win;
namespace look = platform::win::look;

// ------------------------------------------------------------------ header

int CHeaderCtrl::InsertItem(int index, const std::string& text, int width) {
    const size_t at = std::min(static_cast<size_t>(std::max(0, index)), m_items.size());
    m_items.insert(m_items.begin() + static_cast<ptrdiff_t>(at), Item{text, std::max(0, width)});
    Invalidate();
    return static_cast<int>(at);
}

int CHeaderCtrl::GetItemWidth(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= m_items.size()) return -1;
    return m_items[static_cast<size_t>(index)].width;
}

bool CHeaderCtrl::SetItemWidth(int index, int width) {
    if (index < 0 || static_cast<size_t>(index) >= m_items.size()) return false;
    m_items[static_cast<size_t>(index)].width = std::max(0, width);
    Invalidate();
    return true;
}

int CHeaderCtrl::DividerAt(int x) const {
    int right = 0;
    int found = -1;
    for (size_t i = 0; i < m_items.size(); ++i) {
        right += m_items[i].width;
        // The last column within reach wins: a column sized to nothing is
        // still reached from its right.
        if (x >= right - kDividerReach && x <= right + kDividerReach) found = static_cast<int>(i);
    }
    return found;
}

bool CHeaderCtrl::OnChildNotify(UINT, NMHEADER*, LRESULT*) { return false; }

LRESULT CHeaderCtrl::Notify(UINT code, int item, int width) {
    NMHEADER info;
    info.hdr.hwndFrom = m_hWnd;
    info.hdr.idFrom = static_cast<UINT_PTR>(GetId());
    info.hdr.code = code;
    info.iItem = item;
    info.cxy = width;
    LRESULT result = 0;
    if (OnChildNotify(code, &info, &result)) return result;
    return NotifyParent(&info.hdr, code);
}

void CHeaderCtrl::BeginTrack(int item, int x) {
    if (Notify(HDN_BEGINTRACKW, item, GetItemWidth(item)) != 0) return;
    int left = 0;
    for (int i = 0; i < item; ++i) left += m_items[static_cast<size_t>(i)].width;
    m_tracking = item;
    m_trackOffset = x - (left + GetItemWidth(item));
    SetCapture(m_hWnd);
}

void CHeaderCtrl::Track(int x) {
    int left = 0;
    for (int i = 0; i < m_tracking; ++i) left += m_items[static_cast<size_t>(i)].width;
    const int width = std::max(0, x - m_trackOffset - left);
    if (width == GetItemWidth(m_tracking)) return;
    if (Notify(HDN_TRACKW, m_tracking, width) != 0) return;
    SetItemWidth(m_tracking, width);
}

void CHeaderCtrl::EndTrack() {
    const int item = m_tracking;
    m_tracking = -1;
    if (GetCapture() == m_hWnd) ReleaseCapture();
    Notify(HDN_ENDTRACKW, item, GetItemWidth(item));
    Notify(HDN_ITEMCHANGEDW, item, GetItemWidth(item));
}

void CHeaderCtrl::OnMouseMove(int x) {
    if (m_tracking >= 0) {
        Track(x);
        return;
    }
    // The system asks the window for its cursor before each move.
    if (SendMessage(m_hWnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(m_hWnd), 0) == 0)
        SetCursor(LoadCursor(DividerAt(x) >= 0 ? Cursor::SizeWE : Cursor::Arrow));
}

LRESULT CHeaderCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_LBUTTONDOWN: {
            const int divider = DividerAt(GetXLParam(lParam));
            if (divider >= 0 && IsEnabled()) BeginTrack(divider, GetXLParam(lParam));
            return 0;
        }
        case WM_LBUTTONDBLCLK: {
            const int divider = DividerAt(GetXLParam(lParam));
            if (divider >= 0 && IsEnabled()) Notify(HDN_DIVIDERDBLCLICKW, divider, GetItemWidth(divider));
            return 0;
        }
        case WM_MOUSEMOVE:
            OnMouseMove(GetXLParam(lParam));
            break;
        case WM_LBUTTONUP:
            if (m_tracking >= 0) EndTrack();
            return 0;
        case WM_CAPTURECHANGED:
            if (m_tracking >= 0 && reinterpret_cast<HWND>(lParam) != m_hWnd) EndTrack();
            return 0;
        case WM_SETCURSOR:
            return 0;
        default:
            break;
    }
    return CControl::WindowProc(message, wParam, lParam);
}

void CHeaderCtrl::Paint(CDC& dc, const RECT& client) {
    const bool enabled = IsEnabled();
    dc.FillSolidRect(client, look::kWindowBackground);
    dc.FillSolidRect(RECT{0, client.bottom - 1, client.right, client.bottom}, look::kBorder);
    int x = 0;
    for (const Item& item : m_items) {
        look::Text(dc, item.text,
                   RECT{x + look::kTextPadding, 0, x + item.width - look::kTextPadding, client.bottom - 1},
                   enabled ? look::kSecondaryText : look::kDisabledText, look::SecondaryFont());
        x += item.width;
        dc.FillSolidRect(RECT{x - 1, 5, x, client.bottom - 6}, look::kBorder);
    }
}

// --------------------------------------------------------- lockable header

bool CLockableHeader::OnChildNotify(UINT code, NMHEADER* info, LRESULT* result) {
    if (m_locked && (code == HDN_BEGINTRACKA || code == HDN_BEGINTRACKW || code == HDN_DIVIDERDBLCLICKA ||
                     code == HDN_DIVIDERDBLCLICKW)) {
        *result = 1;
        return true;
    }
    return CHeaderCtrl::OnChildNotify(code, info, result);
}

LRESULT CLockableHeader::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Locked: no sizing cursor, whatever lies under the pointer.
    if (message == WM_SETCURSOR && m_locked) return 1;
    return CHeaderCtrl::WindowProc(message, wParam, lParam);
}

}  // namespace ui::controls
