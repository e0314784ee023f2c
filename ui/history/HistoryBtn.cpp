/*
 * A button that owns a popup list of texts and keeps a copy of the line picked from it. Create
 * makes the button's window and then the list, which SetLines fills and Drop shows. OnChosen
 * copies the selected text before telling the parent. SetLines and Drop do nothing until the list
 * has a window.
 */
#include "ui/history/HistoryBtn.h"

#include "platform/win/WindowDisplay.h"
#include "platform/win/controls/PlainLook.h"
#include "ui/controls/WindowClass.h"

namespace ui::history {

using namespace platform::win;
namespace gdi = platform::gdi;
namespace look = platform::win::look;

CHistoryBtn::CHistoryBtn() { ui::controls::EnsureControlClass(kClassName); }

CHistoryBtn::~CHistoryBtn() {
    // Covers a list whose window outlived the button's; after the WM_DESTROY handling in
    // WindowProc there is normally none left.
    if (m_list && m_list->GetSafeHwnd() != nullptr) m_list->DestroyWindow();
}

bool CHistoryBtn::Create(DWORD style, const RECT& rect, HWND parent, int id) {
    m_created = true;
    if (!ui::controls::CreateClassWindow(this, kClassName, 0, style, rect, parent)) return false;
    SetDlgCtrlID(m_hWnd, id);
    // Must follow the creation of the button's window, because the list takes m_hWnd as its owner.
    InitList();
    return true;
}

void CHistoryBtn::InitList() {
    if (m_list) return;
    m_list = std::make_unique<ui::controls::CComboList>();
    m_list->m_owner = m_hWnd;
    // Without LBS_SORT in the style, LB_ADDSTRING appends, so the lines stay in the order SetLines
    // receives them.
    m_list->CreateControlWindow(WS_POPUP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY | LBS_HASSTRINGS, 0, RECT{0, 0, 0, 0},
                                m_hWnd, 0, {});
}

void CHistoryBtn::SetLines(const std::vector<std::string>& lines) {
    if (!m_list || m_list->GetSafeHwnd() == nullptr) return;
    SendMessage(m_list->GetSafeHwnd(), LB_RESETCONTENT, 0, 0);
    for (const std::string& line : lines)
        SendMessage(m_list->GetSafeHwnd(), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
}

void CHistoryBtn::PaintFace(gdi::CDC& dc, const RECT& client) {
    if (IsHot()) dc.FillSolidRect(client, look::kStripe);  // the highlight behind the arrow
    // The arrow gets a strip 13 pixels wide at the right edge, over the full height.
    const RECT strip{client.right - 9 - 4, client.top, client.right, client.bottom};
    look::Chevron(dc, strip, look::Direction::Down, look::kSecondaryText);
}

void CHistoryBtn::Drop() {
    if (!m_list || m_list->GetSafeHwnd() == nullptr) return;
    RECT r;
    GetWindowRect(m_hWnd, &r);
    // For a button from top 100 to bottom 120 the height is 20, so the list spans 120 to 290.
    const int height = r.bottom - r.top;
    // From 125 pixels left of the button to its right edge, from its bottom
    // down by its height and 150 pixels more.
    ShowList(m_list->GetSafeHwnd(), RECT{r.left - 125, r.top + height, r.right, r.bottom + height + 150});
}

LRESULT CHistoryBtn::OnChosen() {
    if (!m_list) return 0;
    const LRESULT selected = SendMessage(m_list->GetSafeHwnd(), LB_GETCURSEL, 0, 0);
    // LB_GETCURSEL gives a negative value when no line is selected; the earlier text then stays
    // and the parent hears nothing.
    if (selected < 0) return 0;
    // Stored before the notification, so that the parent's handler can already call GetText.
    m_chosen = GetListBoxText(m_list->GetSafeHwnd(), static_cast<int>(selected));
    NotifyParent(kChosenNotification);
    return 0;
}

LRESULT CHistoryBtn::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY && m_list && m_list->GetSafeHwnd() != nullptr) m_list->DestroyWindow();
    return CDropButton::WindowProc(message, wParam, lParam);
}

}  // namespace ui::history
