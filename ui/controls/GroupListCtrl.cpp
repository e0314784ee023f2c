#include "ui/controls/GroupListCtrl.h"

#include <algorithm>

#include "platform/win/controls/PlainLook.h"

namespace ui::controls {

using namespace platform::win;
namespace look = platform::win::look;

CGroupListCtrl::CGroupListCtrl() : CCustomCtrl(kClassName) {}

bool CGroupListCtrl::Create(DWORD style, const RECT& rect, HWND parent, int id) {
    (void)id;
    if (!CreateCustomWindow(0, style, rect, parent)) return false;
    RECT client;
    GetClientRect(m_hWnd, &client);
    if (!m_scrollBar.Create(WS_CHILD | WS_VISIBLE | SBS_VERT,
                            RECT{client.right - kScrollBarWidth, 0, client.right, client.bottom}, m_hWnd, 1)) {
        DestroyWindow();
        return false;
    }
    UpdateScrollBar();
    return true;
}

int CGroupListCtrl::LinesInView() const {
    RECT client{};
    if (m_hWnd != nullptr) GetClientRect(m_hWnd, &client);
    return (client.bottom - client.top) / m_itemHeight;
}

int CGroupListCtrl::ListWidth() const {
    RECT client{};
    if (m_hWnd != nullptr) GetClientRect(m_hWnd, &client);
    return std::max(0, static_cast<int>(client.right) - kScrollBarWidth);
}

int CGroupListCtrl::AddItem(const std::string& text) {
    m_texts.push_back(text);
    m_selected.push_back(0);
    m_reserved.push_back(0);
    UpdateScrollBar();
    if (m_hWnd != nullptr) InvalidateRect(m_hWnd, nullptr, 0);
    return GetCount() - 1;
}

bool CGroupListCtrl::IsSelected(int index) const {
    return index >= 0 && index < GetCount() && m_selected[static_cast<size_t>(index)] != 0;
}

RECT CGroupListCtrl::GetItemRect(int index) const {
    const int top = (index - m_scrollPos) * m_itemHeight;
    return RECT{0, top, ListWidth(), top + m_itemHeight};
}

std::vector<int> CGroupListCtrl::TakeRepainted() {
    std::vector<int> taken;
    taken.swap(m_repainted);
    return taken;
}

void CGroupListCtrl::UpdateScrollBar() {
    if (m_scrollBar.GetSafeHwnd() == nullptr) return;
    SCROLLINFO info;
    info.fMask = SIF_RANGE | SIF_PAGE;
    info.nMin = 0;
    info.nMax = std::max(0, GetCount() - 1);
    info.nPage = static_cast<UINT>(LinesInView());
    SendMessage(m_scrollBar.GetSafeHwnd(), SBM_SETSCROLLINFO, 1, reinterpret_cast<LPARAM>(&info));
}

void CGroupListCtrl::OnVScroll(unsigned code, int thumb) {
    int position = m_scrollPos;
    if (code == SB_LINEUP) {
        if (position > 0) --position;
    } else if (code == SB_LINEDOWN) {
        if (position + LinesInView() < GetCount()) ++position;
    } else if (code == SB_THUMBTRACK) {
        position = std::clamp(thumb, 0, std::max(0, GetCount() - 1));
    }
    if (position == m_scrollPos) return;
    m_scrollPos = position;
    SendMessage(m_scrollBar.GetSafeHwnd(), SBM_SETPOS, static_cast<WPARAM>(position), 1);
    InvalidateRect(m_hWnd, nullptr, 0);
}

void CGroupListCtrl::RepaintItem(int index) {
    m_repainted.push_back(index);
    const RECT rect = GetItemRect(index);
    InvalidateRect(m_hWnd, &rect, 0);
}

void CGroupListCtrl::OnLButtonDown(int y) {
    const int index = m_scrollPos + y / m_itemHeight;
    if (y < 0 || index >= GetCount()) return;
    m_selected[static_cast<size_t>(index)] = 1;
    RepaintItem(index);
    for (int i = 0; i < GetCount(); ++i) {
        if (i == index || m_selected[static_cast<size_t>(i)] == 0) continue;
        m_selected[static_cast<size_t>(i)] = 0;
        RepaintItem(i);
    }
}

void CGroupListCtrl::Paint() {
    PaintBuffered([this](CDC& dc, const RECT& client) {
        dc.FillSolidRect(client, look::kField);
        const int last = std::min(GetCount() - 1, m_scrollPos + LinesInView());
        for (int i = m_scrollPos; i <= last; ++i) {
            const RECT rect = GetItemRect(i);
            const bool selected = m_selected[static_cast<size_t>(i)] != 0;
            dc.FillSolidRect(rect, selected ? look::kSelection : look::kField);
            RECT text{rect.left + 4, rect.top, rect.right - 2, rect.bottom};
            look::Text(dc, m_texts[static_cast<size_t>(i)], text, selected ? look::kSelectionText : look::kText);
        }
    });
}

LRESULT CGroupListCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_ERASEBKGND:
            return 1;
        case WM_PAINT:
            Paint();
            return 0;
        case WM_VSCROLL:
            OnVScroll(LoWord(wParam), static_cast<int16_t>(HiWord(wParam)));
            return 0;
        case WM_LBUTTONDOWN:
            OnLButtonDown(GetYLParam(lParam));
            break;
        case WM_SIZE: {
            RECT client;
            GetClientRect(m_hWnd, &client);
            if (m_scrollBar.GetSafeHwnd() != nullptr)
                MoveWindow(m_scrollBar.GetSafeHwnd(), client.right - kScrollBarWidth, 0, kScrollBarWidth, client.bottom,
                           1);
            UpdateScrollBar();
            break;
        }
        default:
            break;
    }
    return CCustomCtrl::WindowProc(message, wParam, lParam);
}

}  // namespace ui::controls
