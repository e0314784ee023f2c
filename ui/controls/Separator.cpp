#include "ui/controls/Separator.h"

#include <algorithm>
#include <string>

#include "platform/win/controls/PlainLook.h"
#include "ui/controls/ParentBackground.h"
#include "ui/controls/SkinButton2.h"

namespace ui::controls {

using namespace platform::win;
namespace look = platform::win::look;

namespace {
constexpr COLORREF kEtchShadow = look::kBorder;
constexpr COLORREF kEtchHighlight = look::kField;
}  // namespace

void DrawEtchedLine(CDC& dc, const RECT& client, bool vertical) {
    const int width = client.right - client.left;
    const int height = client.bottom - client.top;
    if (vertical) {
        const int x = client.left + width / 2;
        dc.FillSolidRect(RECT{x, client.top, x + 1, client.bottom}, kEtchShadow);
        dc.FillSolidRect(RECT{x + 1, client.top, x + 2, client.bottom}, kEtchHighlight);
    } else {
        const int y = client.top + height / 2;
        dc.FillSolidRect(RECT{client.left, y, client.right, y + 1}, kEtchShadow);
        dc.FillSolidRect(RECT{client.left, y + 1, client.right, y + 2}, kEtchHighlight);
    }
}

CSeparator::CSeparator() { MakeDefaultFont(m_font); }

CSeparator::~CSeparator() = default;

void CSeparator::Paint(CDC& dc, const RECT& client) {
    if (!PaintParentBackground(m_hWnd, dc, client)) dc.FillSolidRect(client, Background(WM_CTLCOLORSTATIC));
    RECT window;
    GetWindowRect(m_hWnd, &window);
    const bool vertical = window.right - window.left < window.bottom - window.top;
    DrawEtchedLine(dc, client, vertical);
    if (!vertical) PaintCaption(dc, client, Background(WM_CTLCOLORSTATIC));
}

void CSeparator::PaintCaption(CDC& dc, const RECT& client, COLORREF face) {
    const std::string text = GetWindowText(m_hWnd);
    const DWORD align = GetStyle() & (SS_CENTER | SS_RIGHT);
    std::string caption;
    platform::gdi::UINT format = platform::gdi::DT_SINGLELINE;
    if (align == SS_CENTER) {
        caption = "  " + text + "  ";
        format |= platform::gdi::DT_CENTER;
    } else if (align == SS_RIGHT) {
        caption = "  " + text;
        format |= platform::gdi::DT_RIGHT;
    } else {
        caption = text + "  ";
    }
    if (GetStyle() & SS_NOPREFIX) format |= platform::gdi::DT_NOPREFIX;
    // A separator lower than the text takes a font that fits, so that the
    // caption is never cut.
    platform::gdi::LOGFONT logFont;
    m_font.GetLogFont(&logFont);
    logFont.lfHeight = -std::min(look::kBodyFontPixels, client.bottom - client.top);
    platform::gdi::CFont font;
    font.CreateFontIndirect(&logFont);
    platform::gdi::CFont* old = dc.SelectObject(&font);
    const platform::gdi::CSize extent = dc.GetTextExtent(caption);
    RECT box{client.left, client.top, client.left + extent.cx, client.top + extent.cy};
    if (align == SS_CENTER)
        box = RECT{(client.left + client.right - extent.cx) / 2, client.top,
                   (client.left + client.right + extent.cx) / 2, client.top + extent.cy};
    if (align == SS_RIGHT) box = RECT{client.right - extent.cx, client.top, client.right, client.top + extent.cy};
    dc.FillSolidRect(box, face);
    dc.SetBkMode(platform::gdi::TRANSPARENT);
    dc.SetTextColor(IsEnabled() ? look::kSecondaryText : look::kDisabledText);
    RECT rect = client;
    dc.DrawText(caption, &rect, format);
    dc.SelectObject(old);
}

}  // namespace ui::controls
