/*
 * Draws a static's text as a link and lets only the text itself, not the rest of the window, react
 * to the mouse. OnDraw measures the text and leaves the result in m_textRect; the cursor, press
 * and hover handling in WindowProc test against that rectangle, so they follow what was last
 * drawn. A change of the hover state invalidates the window, which brings control back to OnDraw
 * to pick the plain or the underlined font.
 */
#include "ui/controls/HyperlinkButton.h"

#include "platform/win/controls/ControlMessages.h"
#include "platform/win/controls/PlainLook.h"

namespace ui::controls {

using namespace platform::win;
namespace gdi = platform::gdi;
namespace look = platform::win::look;

CHyperlinkButton::CHyperlinkButton() : CTavWnd<CStatic>(false), m_linkColour(look::kPrimary) {}

CHyperlinkButton::~CHyperlinkButton() {
    if (m_hWnd != nullptr) DestroyWindow();
}

bool CHyperlinkButton::Create(DWORD style, const gdi::RECT& rect, HWND parent, int id, const std::string& text) {
    // Without SS_NOTIFY a static lets the mouse through to its parent and sends no STN_CLICKED, so
    // the handling in WindowProc depends on it.
    return CStatic::Create((style & ~WS_TABSTOP) | SS_NOTIFY, rect, parent, id, text);
}

void CHyperlinkButton::SetVisited(bool visited) {
    if (visited == m_visited) return;
    m_visited = visited;
    if (m_hWnd != nullptr) InvalidateRect(m_hWnd, nullptr, 1);
}

void CHyperlinkButton::SetAutoSize(bool autoSize) {
    if (autoSize == m_autoSize) return;
    m_autoSize = autoSize;
    if (m_hWnd != nullptr) InvalidateRect(m_hWnd, nullptr, 1);
}

void CHyperlinkButton::OnDraw(gdi::CDC* dc) {
    // Both fonts are made at the first draw and kept; they differ only in the underline.
    if (!m_font) {
        gdi::LOGFONT lf;
        look::BodyFont()->GetLogFont(&lf);
        lf.lfCharSet = gdi::DEFAULT_CHARSET;
        lf.lfUnderline = 0;
        m_font = std::make_unique<gdi::CFont>();
        m_font->CreateFontIndirect(&lf);
        lf.lfUnderline = 1;
        m_underlinedFont = std::make_unique<gdi::CFont>();
        m_underlinedFont->CreateFontIndirect(&lf);
    }
    dc->SetBkMode(gdi::TRANSPARENT);
    dc->SetTextColor(m_linkColour);
    gdi::CFont* font = !m_underlineOnHover || m_hovering ? m_underlinedFont.get() : m_font.get();
    gdi::CFont* old = dc->SelectObject(font);
    const std::string text = GetWindowText(m_hWnd);
    // Measuring starts at 0,0 and the text is drawn from the client area's top left, so the result
    // fits the mouse positions tested later.
    gdi::RECT measure{0, 0, 0, 0};
    dc->DrawText(text, &measure, gdi::DT_CALCRECT | gdi::DT_NOPREFIX | gdi::DT_SINGLELINE);
    m_textRect = measure;
    gdi::RECT client;
    GetClientRect(m_hWnd, &client);
    dc->DrawText(text, &client, gdi::DT_NOPREFIX | gdi::DT_SINGLELINE);
    dc->SelectObject(old);
}

bool CHyperlinkButton::OnText(LPARAM lParam) const {
    return m_textRect.PtInRect(gdi::POINT{GetXLParam(lParam), GetYLParam(lParam)});
}

LRESULT CHyperlinkButton::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_SETCURSOR: {
            gdi::POINT p;
            GetCursorPos(&p);
            ScreenToClient(m_hWnd, &p);
            if (!m_textRect.PtInRect(p)) break;
            SetCursor(LoadCursor(Cursor::Hand));
            return 1;
        }
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            if (!OnText(lParam)) return 0;  // only a press on the text is a click
            break;
        case WM_MOUSEMOVE:
            if (!m_hovering && OnText(lParam)) {
                m_hovering = true;
                TRACKMOUSEEVENT track;
                // A leave request serves once, so a new hover asks again; without it a pointer
                // that goes straight from the text out of the window would leave the hover state
                // on.
                track.dwFlags = TME_LEAVE;
                track.hwndTrack = m_hWnd;
                TrackMouseEvent(&track);
                InvalidateRect(m_hWnd, nullptr, 1);
            } else if (m_hovering && !OnText(lParam)) {
                m_hovering = false;
                InvalidateRect(m_hWnd, nullptr, 1);
            }
            return 0;
        case WM_MOUSELEAVE:
            if (m_hovering) {
                m_hovering = false;
                InvalidateRect(m_hWnd, nullptr, 1);
            }
            return 0;
        default:
            break;
    }
    return CTavWnd<CStatic>::WindowProc(message, wParam, lParam);
}

}  // namespace ui::controls
