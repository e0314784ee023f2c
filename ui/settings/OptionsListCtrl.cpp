#include "ui/settings/OptionsListCtrl.h"

#include <algorithm>

#include "platform/win/controls/PlainLook.h"

namespace ui::settings {

using namespace platform::win;
namespace gdi = platform::gdi;
using ui::controls::CGdiImage;

namespace {

constexpr int kPictureInset = 2;
constexpr int kTextRightInset = 2;

}  // namespace

COptionsListCtrl::COptionsListCtrl() { SetDefaultColors(); }

COptionsListCtrl::~COptionsListCtrl() {
    if (m_hWnd != nullptr) DestroyWindow();
}

bool COptionsListCtrl::Create(DWORD style, const RECT& rect, HWND parent, int id) {
    style = (style & ~(WS_VSCROLL | WS_HSCROLL | WS_BORDER) & ~LVS_TYPEMASK) | LVS_REPORT | LVS_NOCOLUMNHEADER;
    if (!CListView::Create(style, rect, parent, id)) return false;
    gdi::LOGFONT font;
    look::BodyFont()->GetLogFont(&font);
    font.lfCharSet = gdi::DEFAULT_CHARSET;
    font.lfHeight -= 2;  // a negative character height: 2 pixels taller
    m_font.CreateFontIndirect(&font);
    return true;
}

void COptionsListCtrl::Changed() {
    if (m_hWnd != nullptr) InvalidateRect(m_hWnd, nullptr, 1);
}

void COptionsListCtrl::SetImages(const CGdiImage* images, int count) {
    for (int n = 0; images != nullptr && n < count && images[n].IsLoaded(); ++n) {
        auto copy = std::make_unique<CGdiImage>();
        if (!copy->CopyFrom(images[n])) break;
        m_images[n] = std::move(copy);
    }
    Changed();
}

void COptionsListCtrl::SetRowHeight(int height) {
    m_rowHeight = height == -1 ? 32 : height;
    Changed();
}

void COptionsListCtrl::SetDefaultColors() {
    m_colorMode = 1;
    m_background[0] = m_background[1] = look::kField;
    m_selectedBackground = look::kSelection;
    Changed();
}

void COptionsListCtrl::SetColors(gdi::COLORREF /*text*/, gdi::COLORREF background) {
    m_colorMode = 1;
    m_background[0] = m_background[1] = background;
    Changed();
}

void COptionsListCtrl::SetAlternatingColors(gdi::COLORREF /*text1*/, gdi::COLORREF background1, gdi::COLORREF /*text2*/,
                                            gdi::COLORREF background2) {
    m_colorMode = 2;
    m_background[0] = background1;
    m_background[1] = background2;
    Changed();
}

void COptionsListCtrl::SetSelectionColors(gdi::COLORREF /*text*/, gdi::COLORREF background) {
    m_selectedBackground = background;
    Changed();
}

bool COptionsListCtrl::HasColumn(int column) const {
    LVCOLUMN info;
    info.mask = LVCF_WIDTH;
    return SendMessage(m_hWnd, LVM_GETCOLUMN, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&info)) != 0;
}

UINT COptionsListCtrl::RowState(int row) const {
    return static_cast<UINT>(
        SendMessage(m_hWnd, LVM_GETITEMSTATE, static_cast<WPARAM>(row), LVIS_SELECTED | LVIS_FOCUSED));
}

LRESULT COptionsListCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_ERASEBKGND) return 0;  // the bands are painted with the rows
    return CListView::WindowProc(message, wParam, lParam);
}

void COptionsListCtrl::EraseBands(gdi::CDC& dc, const RECT& client) {
    const int rows = static_cast<int>(SendMessage(m_hWnd, LVM_GETITEMCOUNT, 0, 0));
    if (rows == 0 || m_rowHeight <= 0) {
        // Without rows there is no band height: the whole area takes the
        // first background.
        dc.FillSolidRect(client, m_background[0]);
        return;
    }
    const int top = static_cast<int>(SendMessage(m_hWnd, LVM_GETTOPINDEX, 0, 0));
    const bool focused = IsFocused();
    gdi::CBrush ring(look::kFocusRing);
    int y = client.top - top * m_rowHeight;
    for (int i = 0;; ++i, y += m_rowHeight) {
        if (i > rows && y > client.bottom) break;
        const RECT band{client.left, y, client.right, y + m_rowHeight};
        const UINT state = i < rows ? RowState(i) : 0;
        dc.FillSolidRect(band, (state & LVIS_SELECTED) ? m_selectedBackground : m_background[i % m_colorMode]);
        if (focused && (state & LVIS_FOCUSED)) dc.FrameRect(band, &ring);
    }
}

void COptionsListCtrl::Paint(gdi::CDC& dc, const RECT& client) {
    EraseBands(dc, client);
    const int rows = static_cast<int>(SendMessage(m_hWnd, LVM_GETITEMCOUNT, 0, 0));
    for (int i = static_cast<int>(SendMessage(m_hWnd, LVM_GETTOPINDEX, 0, 0)); i < rows; ++i) {
        RECT bounds;
        if (SendMessage(m_hWnd, LVM_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&bounds)) == 0 ||
            bounds.top >= client.bottom)
            break;
        DrawRow(dc, i, client);
    }
}

void COptionsListCtrl::DrawRow(gdi::CDC& dc, int row, const RECT& client) {
    RECT bounds;
    SendMessage(m_hWnd, LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&bounds));
    bounds.right = std::max(bounds.right, client.right);  // the highlight reaches the right edge
    const UINT state = RowState(row);
    const bool selected = (state & LVIS_SELECTED) != 0;
    const gdi::COLORREF background = selected ? m_selectedBackground : m_background[row % m_colorMode];
    const gdi::COLORREF text = selected ? look::kSelectionText : look::kText;
    dc.FillSolidRect(bounds, background);
    if (IsFocused() && (state & LVIS_FOCUSED)) {
        gdi::CBrush ring(look::kFocusRing);
        dc.FrameRect(bounds, &ring);
    }
    gdi::CFont* oldFont = dc.SelectObject(m_font.GetSafeHandle() != nullptr ? &m_font : look::BodyFont());
    const int oldMode = dc.SetBkMode(gdi::TRANSPARENT);
    dc.SetTextColor(text);
    dc.SetBkColor(background);
    for (int column = 0; column == 0 || HasColumn(column); ++column) {
        RECT cell = bounds;
        if (column == 0 && !m_images.empty()) {
            LVITEM info;
            info.mask = LVIF_IMAGE;
            info.iItem = row;
            SendMessage(m_hWnd, LVM_GETITEM, 0, reinterpret_cast<LPARAM>(&info));
            const auto it = m_images.find(info.iImage);
            if (it != m_images.end()) it->second->Draw(&dc, cell.left + kPictureInset, cell.top + kPictureInset);
        }
        cell.left += kTextIndent;
        cell.right -= kTextRightInset;
        char buffer[512] = {};
        LVITEM info;
        info.iSubItem = column;
        info.pszText = buffer;
        info.cchTextMax = sizeof buffer;
        SendMessage(m_hWnd, LVM_GETITEMTEXT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&info));
        dc.DrawText(buffer, &cell, gdi::DT_SINGLELINE | gdi::DT_VCENTER | gdi::DT_END_ELLIPSIS | gdi::DT_NOPREFIX);
    }
    dc.SetBkMode(oldMode);
    dc.SelectObject(oldFont);
}

}  // namespace ui::settings
