/*
 * Runs the drop-down list's mouse and key handling on top of CListBox. Mouse moves carry the
 * selection along, so by the time a click or Enter tells the owner, the list box already holds the
 * choice. Calls to CListBox::WindowProc go straight to the base and do not pass through the
 * handling here again.
 */
#include "ui/controls/ComboList.h"

namespace ui::controls {

using namespace platform::win;

void CComboList::NotifyOwner() {
    if (m_owner != nullptr) SendMessage(m_owner, kChosenMessage, 0, 0);
}

void CComboList::OnMouseMove(POINT point) {
    RECT client;
    GetClientRect(m_hWnd, &client);
    const bool inside =
        point.x >= client.left && point.x < client.right && point.y >= client.top && point.y < client.bottom;
    if (inside) {
        m_mouseInside = true;
        // Leave tracking ends once it has fired, so it is asked for again on each move inside.
        TRACKMOUSEEVENT track;
        track.dwFlags = TME_LEAVE;
        track.hwndTrack = m_hWnd;
        TrackMouseEvent(&track);
        // The low word of the answer is the item's index.
        const auto item = static_cast<int>(
            LoWord(static_cast<uintptr_t>(CListBox::WindowProc(LB_ITEMFROMPOINT, 0, MakeLParam(point.x, point.y)))));
        // The selection is set only when the item changes, not on every move within it.
        if (item != m_hotItem) {
            m_hotItem = item;
            CListBox::WindowProc(LB_SETCURSEL, static_cast<WPARAM>(item), 0);
        }
    } else if (m_mouseInside) {
        m_mouseInside = false;
    }
}

void CComboList::OnItemClicked(UINT flags, POINT point) {
    ShowWindow(m_hWnd, SW_HIDE);
    CListBox::WindowProc(WM_LBUTTONUP, flags, MakeLParam(point.x, point.y));
    // Told last, when the list is hidden and the list box has handled the release, so the owner
    // can read the final selection.
    NotifyOwner();
}

bool CComboList::PreTranslateMessage(MSG* msg) {
    if (msg == nullptr || msg->message != WM_KEYDOWN) return false;
    if (msg->wParam == static_cast<WPARAM>(VK_RETURN)) {
        // Here the owner is told while the list is still up, the reverse of a click.
        NotifyOwner();
        ShowWindow(m_hWnd, SW_HIDE);
        return true;
    }
    if (msg->wParam == static_cast<WPARAM>(VK_ESCAPE)) {
        ShowWindow(m_hWnd, SW_HIDE);
        return true;
    }
    return false;
}

LRESULT CComboList::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_MOUSEMOVE:
            OnMouseMove(POINT{GetXLParam(lParam), GetYLParam(lParam)});
            break;
        case WM_LBUTTONUP:
            OnItemClicked(static_cast<UINT>(wParam), POINT{GetXLParam(lParam), GetYLParam(lParam)});
            // OnItemClicked has already given the release to the list box; breaking out would
            // deliver it twice.
            return 0;
        case WM_GETDLGCODE:
            // Enter and Escape are the list's while it is down.
            return CListBox::WindowProc(message, wParam, lParam) | DLGC_WANTALLKEYS;
        // A key that arrives by normal dispatch is wrapped in a MSG, so both routes share one set
        // of rules.
        case WM_KEYDOWN: {
            MSG msg;
            msg.hwnd = m_hWnd;
            msg.message = message;
            msg.wParam = wParam;
            msg.lParam = lParam;
            if (PreTranslateMessage(&msg)) return 0;
            break;
        }
        case WM_KILLFOCUS:
            CListBox::WindowProc(message, wParam, lParam);
            ShowWindow(m_hWnd, SW_HIDE);
            return 0;
        default:
            break;
    }
    return CListBox::WindowProc(message, wParam, lParam);
}

}  // namespace ui::controls
