#include "ui/skin/PaintBackground.h"

#include "platform/win/WindowDisplay.h"

namespace ui::skin {

namespace win = platform::win;

int CPaintBackground::PaintChain(platform::gdi::CDC* dc) {
    m_chain.clear();
    for (CPaintBackground* p = m_next; p != nullptr; p = p->m_next) {
        m_chain.insert(m_chain.begin(), p);
        if (m_chain.size() > 64) break;  // a linked loop ends here
    }
    platform::gdi::RECT rect;
    win::GetClientRect(m_owner->m_hWnd, &rect);
    win::MapWindowPoints(m_owner->m_hWnd, nullptr, &rect);
    for (CPaintBackground* painter : m_chain) {
        platform::gdi::RECT r = rect;
        win::MapWindowPoints(nullptr, painter->m_owner->m_hWnd, &r);
        dc->OffsetViewportOrg(-r.left, -r.top);
        painter->Paint(dc);
        dc->OffsetViewportOrg(r.left, r.top);
    }
    return static_cast<int>(m_chain.size());
}

}  // namespace ui::skin
