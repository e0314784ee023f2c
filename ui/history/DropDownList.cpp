/*
 * Turns window messages into selection changes, hiding and one notification to the owner. Mouse
 * moves keep the selection on the row under the pointer, and a click or Enter ends in Choose.
 * Messages that no case finishes go on to CListBox.
 */
#include "ui/history/DropDownList.h"

#include "platform/win/WindowDisplay.h"

namespace ui::history {

using namespace platform::win;

void CDropDownList::Choose() {
    // The list is hidden first, so it is already gone while the owner handles the message.
    // SendMessage returns only after that handling, during which the owner can still read the
    // selection from the hidden list.
    ShowWindow(m_hWnd, SW_HIDE);
    if (m_owner != nullptr) SendMessage(m_owner, WM_APP, 0, 0);
}

void CDropDownList::OnItemClicked() { Choose(); }

LRESULT CDropDownList::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_MOUSEMOVE: {
            RECT client;
            GetClientRect(m_hWnd, &client);
            // The casts to int16_t keep the sign: a low word of 0xFFFB is -5, left of the client
            // area, and not 65531.
            const POINT at{static_cast<int16_t>(LoWord(static_cast<uintptr_t>(lParam))),
                           static_cast<int16_t>(HiWord(static_cast<uintptr_t>(lParam)))};
            if (at.x >= client.left && at.x < client.right && at.y >= client.top && at.y < client.bottom) {
                TRACKMOUSEEVENT track{};
                track.dwFlags = TME_LEAVE;
                track.hwndTrack = m_hWnd;
                TrackMouseEvent(&track);
                const LRESULT hit = SendMessage(m_hWnd, LB_ITEMFROMPOINT, 0, lParam);
                // A nonzero high word means that the point lies outside the list's client area;
                // the low word is then merely the nearest row.
                const int item = HiWord(static_cast<uintptr_t>(hit)) == 0
                                     ? static_cast<int>(LoWord(static_cast<uintptr_t>(hit)))
                                     : -1;
                if (item >= 0 && item != m_hot) {
                    m_hot = item;
                    SendMessage(m_hWnd, LB_SETCURSEL, static_cast<WPARAM>(item), 0);
                }
            }
            break;
        }
        case WM_LBUTTONUP: {
            // The base class handles the button release first, so its own processing is complete
            // before the list hides and the owner is told.
            const LRESULT result = CListBox::WindowProc(message, wParam, lParam);
            OnItemClicked();
            return result;
        }
        case WM_KEYDOWN:
            if (wParam == VK_RETURN) {
                Choose();
                return 0;
            }
            if (wParam == VK_ESCAPE) {
                ShowWindow(m_hWnd, SW_HIDE);
                return 0;
            }
            break;
        case WM_KILLFOCUS: {
            const LRESULT result = CListBox::WindowProc(message, wParam, lParam);
            ShowWindow(m_hWnd, SW_HIDE);
            return result;
        }
        default:
            break;
    }
    return CListBox::WindowProc(message, wParam, lParam);
}

}  // namespace ui::history
