/*
 * Provides three kinds of static text with their own painting: a clickable link label, a label
 * with its own colour and font, and a title on a colour gradient. Each one keeps a font of its
 * own, selects it only for the length of Paint and then puts the old one back, so the font can be
 * deleted and made again between paints. The first two draw over the parent's background, or over
 * a plain fill where that can't be painted.
 */
#include "ui/controls/LabelControls.h"

#include <cstring>

#include "platform/win/controls/Control.h"
#include "platform/win/controls/ControlMessages.h"
#include "platform/win/controls/PlainLook.h"
#include "settings/Translator.h"
#include "ui/controls/ParentBackground.h"
#include "ui/controls/PopupText.h"
#include "ui/shell/ErrorReport.h"
#include "ui/skin/HtmlDraw.h"

namespace ui::controls {

using namespace platform::win;
namespace gdi = platform::gdi;
namespace look = platform::win::look;

namespace {

void PaintLabelBackground(HWND hwnd, gdi::CDC& dc, const gdi::RECT& client, gdi::COLORREF fallback) {
    if (!PaintParentBackground(hwnd, dc, client)) dc.FillSolidRect(client, fallback);
}

}  // namespace

// ---------------------------------------------------------------- link label

CMyHyperLink::CMyHyperLink()
    : m_linkColour(look::kPrimary), m_toolTipTextColour(look::kText), m_toolTipBkColour(look::kField) {
    gdi::LOGFONT lf;
    look::BodyFont()->GetLogFont(&lf);
    lf.lfCharSet = gdi::DEFAULT_CHARSET;
    lf.lfUnderline = 1;
    m_font.CreateFontIndirect(&lf);
}

CMyHyperLink::~CMyHyperLink() {
    if (m_hWnd != nullptr) DestroyWindow();
}

bool CMyHyperLink::Create(DWORD style, const gdi::RECT& rect, HWND parent, int id, const std::string& text) {
    if (!CStatic::Create(style | SS_NOTIFY, rect, parent, id, text)) return false;
    // The label works without a tooltip if this fails. The tool starts with empty text and
    // switched off; SetToolTipText fills it and switches it on.
    m_toolTip = CreateControl("tooltips_class32", TTS_ALWAYSTIP, 0, gdi::RECT{}, m_hWnd, 0);
    if (m_toolTip != nullptr) {
        TOOLINFO info;
        info.hwnd = m_hWnd;
        info.uId = kToolId;
        GetClientRect(m_hWnd, &info.rect);
        std::string empty;
        info.lpszText = empty.data();
        SendMessage(m_toolTip, TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&info));
        SendMessage(m_toolTip, TTM_ACTIVATE, 0, 0);
    }
    return true;
}

void CMyHyperLink::SetText(const std::string& text) {
    m_text = text;
    CStatic::SetText(text);
    if (m_hWnd != nullptr) InvalidateRect(m_hWnd, nullptr, 1);
}

// Create doesn't fill m_text, so while that is empty the text comes from the window itself.
std::string CMyHyperLink::GetText() const { return m_text.empty() ? CStatic::GetText() : m_text; }

void CMyHyperLink::SetLinkColour(gdi::COLORREF colour) {
    m_linkColour = colour;
    if (m_hWnd != nullptr) InvalidateRect(m_hWnd, nullptr, 1);
}

void CMyHyperLink::SetToolTipText(const std::string& text) {
    if (!m_toolTipEnabled || m_toolTip == nullptr) return;
    TOOLINFO info;
    info.hwnd = m_hWnd;
    info.uId = kToolId;
    std::string copy = text;
    info.lpszText = copy.data();
    SendMessage(m_toolTip, TTM_UPDATETIPTEXT, 0, reinterpret_cast<LPARAM>(&info));
    SendMessage(m_toolTip, TTM_ACTIVATE, 1, 0);
}

std::string CMyHyperLink::BuildUrl(const std::string& url, const std::string& languageName) {
    // A URL without '?' gets "?languagecode=", while one that ends in "?id=3" goes on with
    // "&languagecode=", so a query already there is kept.
    const char* separator = url.find('?') == std::string::npos ? "?" : "&";
    return url + separator + "languagecode=" + ui::shell::PercentEncode(languageName);
}

bool CMyHyperLink::OpenUrl(const std::string& url) {
    return CHtmlDraw::OpenLink(BuildUrl(url, theTranslator().GetLanguageName()));
}

void CMyHyperLink::Paint(gdi::CDC& dc, const gdi::RECT& client) {
    PaintLabelBackground(m_hWnd, dc, client, Background(WM_CTLCOLORSTATIC));
    dc.SetBkMode(gdi::TRANSPARENT);
    dc.SetTextColor(IsWindowEnabled(m_hWnd) ? m_linkColour : look::kDisabledText);
    gdi::CFont* old = dc.SelectObject(&m_font);
    gdi::RECT r = client;
    DrawTextWrapped(dc, GetWindowText(m_hWnd), &r, DT_WORDBREAK | gdi::DT_NOPREFIX);
    dc.SelectObject(old);
}

LRESULT CMyHyperLink::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // The tooltip follows the mouse through these relayed messages; the range covers moves and the
    // left, right and middle buttons. It has to come before the switch, which returns early on a
    // left press.
    if (m_toolTip != nullptr && m_toolTipEnabled && message >= WM_MOUSEMOVE && message <= WM_MBUTTONDBLCLK) {
        MSG msg{m_hWnd, message, wParam, lParam, 0, {}};
        SendMessage(m_toolTip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&msg));
    }
    switch (message) {
        case WM_SETCURSOR:
            SetCursor(LoadCursor(Cursor::Hand));
            return 1;
        case WM_LBUTTONDOWN:
            // A disabled link neither opens nor notifies; the base class gets the press.
            if (!IsWindowEnabled(m_hWnd)) break;
            // Either the parent learns of the click, with this control's id, or the URL is opened
            // here, never both.
            if (m_notifyParent) {
                const HWND parent = GetParent(m_hWnd);
                if (parent != nullptr) SendMessage(parent, kClickedMessage, static_cast<WPARAM>(GetId()), 0);
            } else {
                OpenUrl(m_url);
            }
            InvalidateRect(m_hWnd, nullptr, 1);
            return 0;
        default:
            break;
    }
    return CStatic::WindowProc(message, wParam, lParam);
}

// ------------------------------------------------------------ coloured label

CMyStatic::CMyStatic() : m_textColour(look::kText) {
    // m_logFont stays as the description of the current font: SetBold and SetFontHeight each
    // change one field and rebuild m_font from the whole, so bold survives a new height and the
    // other way round.
    look::BodyFont()->GetLogFont(&m_logFont);
    m_font.CreateFontIndirect(&m_logFont);
}

CMyStatic::~CMyStatic() {
    if (m_hWnd != nullptr) DestroyWindow();
}

bool CMyStatic::Create(DWORD style, const gdi::RECT& rect, HWND parent, int id, const std::string& text) {
    return CStatic::Create(style, rect, parent, id, text);
}

// The result tells whether the colour changed; setting the same one again costs no repaint.
bool CMyStatic::SetTextColor(gdi::COLORREF colour) {
    if (colour == m_textColour) return false;
    m_textColour = colour;
    if (m_hWnd != nullptr) InvalidateRect(m_hWnd, nullptr, 1);
    return true;
}

void CMyStatic::SetBold(bool bold) {
    m_logFont.lfWeight = bold ? gdi::FW_BOLD : gdi::FW_NORMAL;
    m_font.DeleteObject();
    m_font.CreateFontIndirect(&m_logFont);
    if (m_hWnd != nullptr) InvalidateRect(m_hWnd, nullptr, 1);
}

void CMyStatic::SetFontHeight(int height) {
    // As in any LOGFONT, a negative height is that of the characters, a positive one that of the
    // whole cell.
    m_logFont.lfHeight = height;
    m_font.DeleteObject();
    m_font.CreateFontIndirect(&m_logFont);
    if (m_hWnd != nullptr) InvalidateRect(m_hWnd, nullptr, 1);
}

void CMyStatic::Paint(gdi::CDC& dc, const gdi::RECT& client) {
    PaintLabelBackground(m_hWnd, dc, client, Background(WM_CTLCOLORSTATIC));
    dc.SetBkMode(gdi::TRANSPARENT);
    dc.SetTextColor(IsWindowEnabled(m_hWnd) ? m_textColour : look::kDisabledText);
    gdi::CFont* old = dc.SelectObject(&m_font);
    gdi::UINT format = DT_WORDBREAK;
    // The type is a number, not a set of flags: SS_CENTER is 1, SS_RIGHT 2 and SS_ICON 3, so it is
    // masked out and compared instead of tested bit by bit.
    if ((GetStyle() & SS_TYPEMASK) == SS_CENTER) format |= gdi::DT_CENTER;
    if ((GetStyle() & SS_TYPEMASK) == SS_RIGHT) format |= gdi::DT_RIGHT;
    gdi::RECT r = client;
    DrawTextWrapped(dc, GetWindowText(m_hWnd), &r, format | gdi::DT_NOPREFIX);
    dc.SelectObject(old);
}

// ------------------------------------------------------------ gradient title

CGradientTitle::CGradientTitle() {
    gdi::LOGFONT lf;
    look::BodyFont()->GetLogFont(&lf);
    lf.lfCharSet = gdi::DEFAULT_CHARSET;
    lf.lfWeight = 800;
    m_font.CreateFontIndirect(&lf);
}

CGradientTitle::~CGradientTitle() {
    if (m_hWnd != nullptr) DestroyWindow();
}

bool CGradientTitle::Create(DWORD style, const gdi::RECT& rect, HWND parent, int id, const std::string& text) {
    // SS_OWNERDRAW takes the place of the alignment in the window's style, so Paint reads the
    // alignment from this copy.
    m_origStyle = style;
    return CStatic::Create((style & ~SS_TYPEMASK) | SS_OWNERDRAW, rect, parent, id, text);
}

// Swaps the body font from the constructor for the title font at a height of 14 and a heavy
// weight; with redraw set, the title is painted before the call returns.
void CGradientTitle::SetDefaultFont(bool redraw) {
    gdi::LOGFONT lf;
    look::TitleFont()->GetLogFont(&lf);
    lf.lfHeight = -14;
    lf.lfWeight = 800;
    lf.lfCharSet = gdi::DEFAULT_CHARSET;
    m_font.DeleteObject();
    m_font.CreateFontIndirect(&lf);
    if (redraw && m_hWnd != nullptr) {
        InvalidateRect(m_hWnd, nullptr, 1);
        UpdateWindow(m_hWnd);
    }
}

void CGradientTitle::Paint(gdi::CDC& dc, const gdi::RECT& client) {
    // From the highlight on the left into the page's colour on the right.
    dc.GradientFill(client, look::kBrand, look::kPanel, gdi::GRADIENT_FILL_RECT_H);
    const std::string text = GetWindowText(m_hWnd);
    gdi::CFont* old = dc.SelectObject(&m_font);
    dc.SetBkMode(gdi::TRANSPARENT);
    dc.SetTextColor(look::kSelectionText);
    gdi::RECT r = client;
    r.left += 10;
    gdi::UINT format = 0;
    const DWORD type = m_origStyle & SS_TYPEMASK;
    if (type == SS_RIGHT) format |= gdi::DT_RIGHT;
    if (type == SS_CENTER) format |= gdi::DT_CENTER;
    if ((m_origStyle & SS_NOPREFIX) != 0) format |= gdi::DT_NOPREFIX;
    if ((m_origStyle & 0xC000) != 0) format |= gdi::DT_END_ELLIPSIS;
    if (text.find('\t') != std::string::npos) format |= DT_EXPANDTABS;
    if ((m_origStyle & SS_CENTERIMAGE) != 0) {
        gdi::TEXTMETRIC metrics;
        dc.GetTextMetrics(&metrics);
        // Centres one line: in a client area 30 high, a font 16 high starts at 7.
        const int lines = text.empty() ? 0 : 1;
        r.top = ((client.bottom - client.top) - metrics.tmHeight * lines) / 2;
    }
    // An empty title still shows its gradient, which is already painted by now.
    if (!text.empty()) DrawTextWrapped(dc, text, &r, format);
    dc.SelectObject(old);
}

}  // namespace ui::controls
