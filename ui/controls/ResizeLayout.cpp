#include "ui/controls/ResizeLayout.h"

#include <algorithm>

#include "platform/win/controls/Control.h"
#include "platform/win/controls/PlainLook.h"
#include "ui/controls/ControlBase.h"
#include "ui/controls/CustomCtrl.h"

namespace ui::controls {

using namespace platform::win;
namespace gdi = platform::gdi;
namespace look = platform::win::look;

std::string CResizeLayout::WindowClassName(HWND hwnd) {
    std::string name = GetControlClassName(hwnd);
    if (!name.empty()) return name;
    CWindow* window = GetWindowObject(hwnd);
    if (auto* base = dynamic_cast<CControlBase*>(window)) return base->GetClassName();
    if (auto* custom = dynamic_cast<CCustomCtrl*>(window)) return custom->GetClassName();
    return {};
}

void CResizeLayout::Record(HWND child) {
    TItem item;
    item.hWnd = child;
    GetWindowRect(child, &item.rect);
    MapWindowPoints(nullptr, m_hWnd, &item.rect);
    m_items.push_back(item);
}

void CResizeLayout::Init(HWND hwnd) {
    m_hWnd = hwnd;
    m_gripRect = gdi::CRect();
    m_items.clear();
    if (hwnd == nullptr || !IsWindow(hwnd)) return;
    GetWindowRect(hwnd, &m_origRect);
    // From the top of the children's order down.
    std::vector<HWND> children = GetChildWindows(hwnd);
    for (auto it = children.rbegin(); it != children.rend(); ++it) Record(*it);
    DrawSizeGrip(nullptr);
}

void CResizeLayout::AddChild(HWND child) {
    if (m_hWnd == nullptr || child == nullptr) return;
    Record(child);
}

void CResizeLayout::Refresh() {
    if (m_hWnd == nullptr || !IsWindow(m_hWnd)) return;
    GetWindowRect(m_hWnd, &m_origRect);
    for (TItem& item : m_items) {
        GetWindowRect(item.hWnd, &item.rect);
        MapWindowPoints(nullptr, m_hWnd, &item.rect);
    }
}

bool CResizeLayout::SetItemFlags(HWND child, int flagsX, int flagsY, bool repaint) {
    for (TItem& item : m_items) {
        if (item.hWnd != child) continue;
        item.flagsX = flagsX, item.flagsY = flagsY, item.repaint = repaint;
        return true;
    }
    return false;
}

bool CResizeLayout::SetItemFlagsById(int id, int flagsX, int flagsY, bool repaint) {
    HWND child = GetDlgItem(m_hWnd, id);
    for (const TItem& item : m_items)
        if (child == nullptr && GetControlId(item.hWnd) == id) child = item.hWnd;
    return child != nullptr && SetItemFlags(child, flagsX, flagsY, repaint);
}

bool CResizeLayout::SetAllFlags(int flagsX, int flagsY, bool repaint) {
    for (TItem& item : m_items) item.flagsX = flagsX, item.flagsY = flagsY, item.repaint = repaint;
    return true;
}

int CResizeLayout::SetFlagsByClass(const std::string& className, int flagsX, int flagsY, bool repaint) {
    int matched = 0;
    for (TItem& item : m_items) {
        if (WindowClassName(item.hWnd) != className) continue;
        item.flagsX = flagsX, item.flagsY = flagsY, item.repaint = repaint;
        ++matched;
    }
    return matched;
}

void CResizeLayout::Place(int near0, int far0, int size0, int size, int flags, int* near, int* far) {
    const double scale = size / double(size0);
    if ((flags & kKeepNear) != 0)
        *near = near0;
    else if ((flags & kKeepSize) != 0 && (flags & kKeepFarDistance) != 0)
        *near = near0 + size - size0;
    else
        *near = static_cast<int>(near0 * scale);
    if ((flags & kKeepFarDistance) != 0)
        *far = far0 + size - size0;
    else if ((flags & kKeepSize) != 0)
        *far = *near + (far0 - near0);
    else
        *far = static_cast<int>(far0 * scale);
}

void CResizeLayout::Resize() {
    if (m_hWnd == nullptr || !IsWindow(m_hWnd)) return;
    gdi::RECT now;
    GetWindowRect(m_hWnd, &now);
    const int w0 = m_origRect.right - m_origRect.left, h0 = m_origRect.bottom - m_origRect.top;
    // A window recorded without a size gives nothing to scale from: the
    // children stay where they are.
    if (w0 <= 0 || h0 <= 0) return;
    const int w = now.right - now.left, h = now.bottom - now.top;
    for (const TItem& item : m_items) {
        int left = 0, right = 0, top = 0, bottom = 0;
        Place(item.rect.left, item.rect.right, w0, w, item.flagsX, &left, &right);
        Place(item.rect.top, item.rect.bottom, h0, h, item.flagsY, &top, &bottom);
        MoveWindow(item.hWnd, left, top, right - left, bottom - top, 1);
        if (item.repaint) InvalidateRect(item.hWnd, nullptr, 1);
    }
    InvalidateRect(m_hWnd, &m_gripRect, 1);
    InvalidateRect(m_hWnd, nullptr, 1);
}

void CResizeLayout::DrawSizeGrip(gdi::CDC* paintDc) {
    if (m_hWnd == nullptr || !IsWindow(m_hWnd)) return;
    gdi::RECT client;
    GetClientRect(m_hWnd, &client);
    if (gdi::CRect(client).IsRectEmpty()) return;
    const gdi::CRect grip(client.right - kGripSize, client.bottom - kGripSize, client.right, client.bottom);
    // Only a grip that moved leaves an old one to paint over: asking again
    // for the same square would paint for ever.
    if (!m_gripRect.IsRectEmpty() && m_gripRect != grip) InvalidateRect(m_hWnd, &m_gripRect, 0);
    m_gripRect = grip;
    gdi::CDC* dc = paintDc != nullptr ? paintDc : GetDC(m_hWnd);
    if (dc == nullptr) return;
    // Three rows of dots along the diagonal.
    for (int row = 0; row < 3; ++row)
        for (int i = 0; i <= row; ++i) {
            const int x = m_gripRect.right - 4 - 4 * i, y = m_gripRect.bottom - 4 - 4 * (row - i);
            dc->FillSolidRect(gdi::RECT{x - 1, y - 1, x + 1, y + 1}, look::kMarkOutline);
        }
    if (paintDc == nullptr) ReleaseDC(m_hWnd, dc);
}

void CResizeLayout::OnPaint(gdi::CDC* dc) { DrawSizeGrip(dc); }

bool CResizeLayout::OnSetCursor() {
    gdi::POINT p;
    GetCursorPos(&p);
    ScreenToClient(m_hWnd, &p);
    if (!m_gripRect.PtInRect(p)) return false;
    SetCursor(LoadCursor(Cursor::SizeNWSE));
    return true;
}

void CResizeLayout::OnLButtonDown(int x, int y) {
    if (m_gripRect.PtInRect(gdi::POINT{x, y}))
        m_drag.Start(m_hWnd, CWindowDrag::Mode::SizeBottomRight, gdi::POINT{x, y});
}

}  // namespace ui::controls
